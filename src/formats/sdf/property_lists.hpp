#pragma once

// Data items named "atom.prop.x", "bond.iprop.y" and the like hold one value
// per atom or bond; they become typed atom and bond properties, and the
// molecule's properties block keeps each list read, missing entries and
// entries that did not convert as absent values. The writer spells a kept
// list back with the same rules.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/mol_read/mol_read_errors.hpp"
#include "formats/mol_read/parsed_record.hpp"
#include "model/properties/molecule_properties.hpp"

namespace brevantis::formats::sdf {

enum class PropertyListKind { Text, Int, Double, Bool };

// What a data item's name says of the list it holds.
struct PropertyListName {
  model::properties::SdfPropertyListTarget target;
  PropertyListKind kind;
  std::string_view property;  // the name after the prefix, never empty
};

// None when the item is an ordinary one.
std::optional<PropertyListName> property_list_name(std::string_view item_name);

// A list's value text read against `rows` atoms or bonds.
struct PropertyListEntries {
  size_t found = 0;           // entries, a marker declaration among them
  bool fits = false;          // one entry per row once a declaration is set aside
  bool empty_marker = false;  // "[]" declared
  // When it fits: one per row, absent for the marker and for an entry that
  // does not convert.
  std::vector<std::optional<model::properties::PropertyValue>> values;
  std::vector<std::pair<size_t, std::string_view>> unconverted;
};

PropertyListEntries read_property_list_entries(PropertyListKind kind, std::string_view value, size_t rows);

// The value text that reads back as `values`, or none when some value has
// another kind or no entry can spell it (a text with a blank in it, an
// empty text), and for a list of no rows, which no text holds.
std::optional<std::string> write_property_list_entries(
    PropertyListKind kind, std::span<const std::optional<model::properties::PropertyValue>> values);

std::expected<void, mol_read::MolReadError> parse_property_list(mol_read::ParsedSdfRecord& record,
                                                                std::string_view name, std::string_view value,
                                                                bool strict);

}  // namespace brevantis::formats::sdf
