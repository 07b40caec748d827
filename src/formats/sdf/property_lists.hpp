#pragma once

// Data items named "atom.prop.x", "bond.iprop.y" and the like hold one value
// per atom or bond; they become typed atom and bond properties, and the
// molecule's properties block keeps each list read, missing entries and
// entries that did not convert as absent values.

#include <expected>
#include <string_view>

#include "formats/mol_read/mol_read_errors.hpp"
#include "formats/mol_read/parsed_record.hpp"

namespace brevantis::formats::sdf {

std::expected<void, mol_read::MolReadError> parse_property_list(mol_read::ParsedSdfRecord& record,
                                                                std::string_view name, std::string_view value,
                                                                bool strict);

}  // namespace brevantis::formats::sdf
