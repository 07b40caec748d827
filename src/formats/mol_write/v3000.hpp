#pragma once
// The V3000 form: CTAB with atom, bond, substance-group and collection
// blocks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "formats/mol_write/mol_write_errors.hpp"
#include "formats/mol_write/mol_write_params.hpp"

namespace brevantis::formats::mol_write {

std::expected<void, MolWriteError> write_v3000_block(std::string& out, const PreparedMolBlock& mol,
                                                     uint64_t precision);

// Whether the atom's line in the default precision is the default one: no
// key the line reads, the element's symbol, no charge, isotope, radical,
// atom map, inversion flag or parity keyword, and a valence field of 0
// from the record alone. Only the number, symbol and point then vary.
bool is_default_v3000_atom_line(const PreparedMolBlock& mol, const model::Atom& atom, int32_t parity);
// The default line of atom `number` (1-based), of the element, at `point`,
// line feed included, written at `p` (room for kDefaultV3000AtomLineRoom
// bytes); returns its end.
// Null, the line unfinished, where a coordinate leaves the quick form (see
// put_v3000_coordinate). The room is the longest such line: "M  V30 ", a
// number of up to 20 digits (or the 24 bytes its padding store reaches),
// a space, three symbol columns, three coordinates of at most 12 columns
// after a space each, and " 0\n".
inline constexpr size_t kDefaultV3000AtomLineRoom = 7 + 24 + 1 + 3 + 3 * 13 + 3;
char* put_default_v3000_atom_line(char* p, size_t number, uint8_t element,
                                  const std::array<double, 3>& point);
// An atom line by the general rule, appended to `out`.
std::expected<void, MolWriteError> append_v3000_atom_line(std::string& out, const PreparedMolBlock& mol,
                                                          size_t atom, int32_t parity, uint64_t precision);

// Adds a token (with its leading space) to the pending line, moving full
// lines to `out` with "-" continuation marks.
void append_v3000_token(std::string_view token, std::string& pending, std::string& out);

std::expected<std::string, MolBlockWriteError> write_v3000_sgroup(size_t number,
                                                                  const model::SubstanceGroup& group,
                                                                  const model::TopologyBlock& topology);

// A keyword value, quoted when it holds a space, a double quote or an
// opening parenthesis (embedded quotes doubled).
void append_v3000_value(std::string& out, std::string_view value);

}  // namespace brevantis::formats::mol_write
