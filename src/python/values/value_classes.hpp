#pragma once

// The immutable value classes of the molecule interface (elements, property
// values, atom and bond views) that more than one of its files hands out.

#include <optional>
#include <variant>

#include "elements/element.hpp"
#include "elements/periodic_table.hpp"
#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/properties/property_value.hpp"
#include "model/topology.hpp"
#include "python/binding/binding.hpp"
#include "valence/valence_errors.hpp"
#include "valence/valence_metadata.hpp"

namespace brevantis::py {

// One element-table row, read from the process-wide table that never changes.
struct ElementInfo {
  elements::Element element;
  const elements::PeriodicTableRow* row;
};

// The snapshot of an atom: its record, its degree when the view was made and
// its valence metadata, or the error that computing the metadata gave.
struct AtomView {
  model::Atom atom;
  uint64_t degree;
  std::variant<valence::AtomMetadata, valence::ValenceError> metadata;
};

BV_PY_CLASS(elements::Element, "Element", Plain);
BV_PY_CLASS(ElementInfo, "ElementInfo", Plain);
BV_PY_CLASS(model::properties::PropertyValue, "PropertyValue", Plain);
BV_PY_CLASS(model::properties::MoleculeProperties, "MoleculeProperties", Plain);
BV_PY_CLASS(AtomView, "Atom", Plain);
BV_PY_CLASS(valence::AtomMetadata, "AtomMetadata", Plain);
BV_PY_CLASS(model::Bond, "Bond", Plain);
BV_PY_CLASS(model::TopologyBlock, "TopologyBlock", Plain);
BV_PY_CLASS(model::CoordinateBlock, "CoordinateBlock", Plain);

// Views of every atom of a graph that has no valence data: each carries the
// error that says so, which its valence accessors raise.
std::vector<AtomView> atom_views_without_valence(const model::TopologyBlock& topology);

// A property value as the plain Python value of its kind.
PyObject* property_value_to_py(const model::properties::PropertyValue& value);

}  // namespace brevantis::py
