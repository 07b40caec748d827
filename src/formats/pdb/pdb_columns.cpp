/*
 * Turns elements, atom names and residue names into the text of their PDB columns, with the
 * element's symbol deciding where an atom name starts.
 */
#include "formats/pdb/pdb_columns.hpp"

#include <cctype>

#include "elements/element.hpp"

namespace brevantis::formats::pdb {
namespace {

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

std::string pdb_element_text(uint8_t element, std::optional<uint16_t> mass_number) {
  // An absent mass number compares unequal to 2, so plain hydrogen goes on to "H".
  if (element == elements::kHydrogen && mass_number == 2) return "D";
  if (element == 0 || element >= elements::kElementSymbols.size()) return "X";
  std::string symbol(elements::kElementSymbols[element]);
  for (char& c : symbol) c = upper(c);
  return symbol;
}

std::string pdb_atom_name_field(std::string_view name, uint8_t element, std::optional<uint16_t> mass_number) {
  const std::string symbol = pdb_element_text(element, mass_number);
  bool pad = false;
  if (name.size() <= 3 && symbol.size() == 1 && !name.empty()) {
    // Carbon "CA" becomes " CA", while calcium "CA" has a two-letter symbol and stays at column
    // 13. The hydrogen test covers deuterium, whose symbol "D" would not match a name such as
    // "HA".
    pad = upper(name[0]) == symbol[0] || (element == elements::kHydrogen && upper(name[0]) == 'H');
  }
  std::string out = pad ? " " + std::string(name) : std::string(name);
  return out.substr(0, 4);
}

std::string pdb_atom_name_columns(std::string_view name, uint8_t element,
                                  std::optional<uint16_t> mass_number) {
  std::string out = pdb_atom_name_field(name, element, mass_number);
  out.resize(4, ' ');
  return out;
}

std::optional<std::string> pdb_residue_name_columns(std::string_view name) {
  // This test must precede the subtraction, which would wrap for longer names.
  if (name.size() > 3) return std::nullopt;
  return std::string(3 - name.size(), ' ') + std::string(name);
}

}  // namespace brevantis::formats::pdb
