/*
 * Writes the debug form of a property list and of the whole molecule block as records, naming each
 * field as its member and keeping declaration order.
 */
#include "model/properties/molecule_properties.hpp"

namespace brevantis::model::properties {

void debug_fmt(DebugWriter& w, const SdfPropertyList& l) {
  debug_record(w, "SdfPropertyList", "target", l.target, "name", l.name, "values", l.values);
}

void debug_fmt(DebugWriter& w, const MoleculeProperties& p) {
  debug_record(w, "MoleculeProperties", "name", p.name, "props", p.props, "sdf_data_fields",
               p.sdf_data_fields, "sdf_property_lists", p.sdf_property_lists);
}

}  // namespace brevantis::model::properties
