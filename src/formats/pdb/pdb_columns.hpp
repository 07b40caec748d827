#pragma once

// Names as PDB columns show them. The PDB writer places names by these
// rules, and the conversion to a molecule reads residue tables by them, so
// a structure read from PDB and the same structure read from mmCIF (whose
// names carry no column padding) are named alike.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevantis::formats::pdb {

// The element column: the upper-case symbol, "D" for deuterium, "X" for an
// unknown element.
std::string pdb_element_text(uint8_t element, std::optional<uint16_t> mass_number);

// The atom name field (columns 13-16, at most 4 bytes): a name of at most
// three bytes whose element has a one-letter symbol starts in column 14
// when it begins with that letter (or, for hydrogen, with "H").
std::string pdb_atom_name_field(std::string_view name, uint8_t element, std::optional<uint16_t> mass_number);

// The atom name field padded with spaces to its four columns.
std::string pdb_atom_name_columns(std::string_view name, uint8_t element,
                                  std::optional<uint16_t> mass_number);

// The residue name right-justified in its three columns; none for a name
// longer than three bytes.
std::optional<std::string> pdb_residue_name_columns(std::string_view name);

}  // namespace brevantis::formats::pdb
