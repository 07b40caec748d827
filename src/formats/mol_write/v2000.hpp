#pragma once
// The V2000 form: counts line, atom and bond blocks, property lines.

#include <array>
#include <cstdint>
#include <cstring>
#include <expected>
#include <string>
#include <string_view>

#include "formats/mol_write/mol_write_errors.hpp"
#include "formats/mol_write/mol_write_params.hpp"

namespace brevantis::formats::mol_write {

// Appends the whole block (header to "M  END") to `out`.
std::expected<void, MolWriteError> write_v2000_block(std::string& out, const PreparedMolBlock& mol);

// The numbers of an atom line after its symbol.
struct AtomTailFields {
  int32_t parity = 0;
  int32_t valence = 0;
  int32_t reaction_role = 0;
  int32_t reaction_component = 0;
  uint32_t atom_map = 0;
};

// The atom line from the mass difference on, line feed included, written
// at `p` (room for 96 bytes); returns its end. A reaction field or map
// number wider than its columns fails.
std::expected<char*, MolWriteError> put_atom_tail(char* p, const AtomTailFields& fields);
// The same where every field is a single digit and all but parity and
// valence are 0: one copy of the fixed text with two digits set. Inline:
// nearly every atom line ends so.
inline char* put_default_atom_tail(char* p, int32_t parity, int32_t valence) {
  static constexpr char kTail[] = " 0  0  0  0  0  0  0  0  0  0  0  0\n";
  std::memcpy(p, kTail, sizeof kTail - 1);
  p[7] = static_cast<char>('0' + parity);
  p[16] = static_cast<char>('0' + valence);
  return p + sizeof kTail - 1;
}

// Whether the atom line is the default one: no key the line reads, the
// element's symbol, a valence field of 0 from the record alone, no atom map
// and a one-digit parity. Its fields after the symbol are then the default
// tail, and only the point, symbol and parity vary.
bool is_default_atom_line(const model::Atom& atom, int32_t parity);
// The default line of an atom of `element` at `point` (70 bytes, line feed
// included) written at `p`; returns its end. Null, the line unfinished,
// where a coordinate leaves the quick form (see put_v2000_point).
char* put_default_atom_line(char* p, const std::array<double, 3>& point, uint8_t element, int32_t parity);
// An atom line by the general rule, appended to `out`.
std::expected<void, MolWriteError> append_atom_line(std::string& out, const PreparedMolBlock& mol,
                                                    size_t atom, int32_t parity);

// The numbers of a bond line: the 1-based atom numbers as written, the type
// and the stereo code.
struct BondLineFields {
  int64_t first = 0;
  int64_t second = 0;
  int type = 0;
  int stereo = 0;
};

// The bond line, line feed included, written at `p` (room for 64 bytes);
// returns its end. Numbers wider than their columns widen the line.
char* put_bond_fields(char* p, const BondLineFields& fields);
// The same where both atom numbers are below 100 and the codes single
// digits: one copy of the fixed text with the digits set. Inline: most
// bond lines of most blocks pass here.
inline char* put_small_bond_fields(char* p, const BondLineFields& fields) {
  // Each number below 100 as its two columns, right-aligned.
  static constexpr char kPadded[] =
      " 0 1 2 3 4 5 6 7 8 910111213141516171819202122232425262728293031323334353637383940414243444546474849"
      "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";
  static constexpr char kLine[] = "  0  0  0  0\n";
  std::memcpy(p, kLine, sizeof kLine - 1);
  std::memcpy(p + 1, kPadded + 2 * fields.first, 2);
  std::memcpy(p + 4, kPadded + 2 * fields.second, 2);
  p[8] = static_cast<char>('0' + fields.type);
  p[11] = static_cast<char>('0' + fields.stereo);
  return p + sizeof kLine - 1;
}
// Whether put_small_bond_fields can write the line.
inline bool small_bond_fields(const BondLineFields& f) {
  return f.first >= 0 && f.first < 100 && f.second >= 0 && f.second < 100 && f.type >= 0 && f.type <= 9 &&
         f.stereo >= 0 && f.stereo <= 9;
}

// "M  XXX" lines of (index, value) pairs, eight to a line.
std::expected<void, MolWriteError> write_count_value_lines(std::string& out, std::string_view tag,
                                                           std::span<const std::pair<size_t, int64_t>> pairs);

// The substance groups as V2000 property lines.
std::expected<std::string, MolBlockWriteError> write_v2000_sgroup_lines(
    const std::vector<model::SubstanceGroup>& groups);

}  // namespace brevantis::formats::mol_write
