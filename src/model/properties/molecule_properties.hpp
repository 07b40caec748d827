#pragma once

// The molecule-level properties block: name, named properties and the data
// items and per-atom or per-bond property lists read from SDF records.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "model/properties/property_store.hpp"
#include "model/properties/property_text.hpp"
#include "model/properties/property_value.hpp"

namespace brevantis::model::properties {

enum class SdfPropertyListTarget : uint8_t { Atom = 0, Bond };
constexpr std::string_view enum_name(SdfPropertyListTarget t) {
  return t == SdfPropertyListTarget::Atom ? "Atom" : "Bond";
}

struct SdfPropertyList {
  SdfPropertyListTarget target = SdfPropertyListTarget::Atom;
  PropertyText name;
  // One entry per atom or bond in index order; an absent entry is an
  // explicit missing value.
  std::vector<std::optional<PropertyValue>> values;
  bool operator==(const SdfPropertyList&) const = default;
};

struct MoleculeProperties {
  std::optional<PropertyText> name;
  PropertyStore props;
  // In file order; repeated names stay.
  std::vector<std::pair<PropertyText, PropertyText>> sdf_data_fields;
  std::vector<SdfPropertyList> sdf_property_lists;

  MoleculeProperties clone() const { return *this; }
  bool operator==(const MoleculeProperties&) const = default;
};

void debug_fmt(DebugWriter& w, const SdfPropertyList& l);
void debug_fmt(DebugWriter& w, const MoleculeProperties& p);

}  // namespace brevantis::model::properties
