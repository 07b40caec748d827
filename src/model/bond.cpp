/*
 * Sets a bond's stereo together with its reference atoms, and writes the bond as debug text.
 */
#include "model/bond.hpp"

#include "model/properties/property_errors.hpp"

namespace brevantis::model {

std::expected<void, properties::BondPropertyError> Bond::set_stereo(BondStereo value,
                                                                 containers::ThinVector<AtomId> atoms) {
  // Tested before either field is written. Cis with one atom fails, while None with an empty list
  // passes and clears the old references; values other than Cis and Trans take a list of any
  // length.
  if ((value == BondStereo::Cis || value == BondStereo::Trans) && atoms.size() != 2) {
    return std::unexpected(properties::BondPropertyError::StereoAtomsRequired{});
  }
  stereo = value;
  stereo_atoms = std::move(atoms);
  return {};
}

void debug_fmt(DebugWriter& w, const Bond& b) {
  debug_record(w, "Bond", "id", b.id, "begin", b.begin, "end", b.end, "order", b.order, "is_aromatic",
               b.is_aromatic, "is_conjugated", b.is_conjugated, "direction", b.direction, "stereo", b.stereo,
               "stereo_atoms", b.stereo_atoms, "unknown_stereo", b.unknown_stereo, "properties", b.properties,
               "query", b.rare().query, "temporary_flags", b.rare().temporary_flags);
}

}  // namespace brevantis::model
