#pragma once

// The fixed columns of V2000 atom and bond lines as writers leave them: a
// line in that form is read field by field at known columns, without the
// general reader's search for each field's bounds. A line in any other form
// gives nothing and takes the general reader.
//
// Coordinates: each field ten bytes, right-aligned, the point in its sixth
// byte and four decimals, read by `four_place_coordinate`, which gives the
// value `read_decimal_text` gives.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/mol_read/fields.hpp"

namespace brevantis::formats::mol_read {

// The coordinates of a line of at least 30 bytes in the written form into
// `xyz`; false for other lines, which are read by the general reader.
inline bool read_written_coordinates(const char* line, std::array<double, 3>& xyz) {
  for (size_t f = 0; f < 3; ++f) {
    if (!read_four_place_coordinate(line + 10 * f, xyz[f])) return false;
  }
  return true;
}

// The same coordinates as an optional, for a single line.
inline std::optional<std::array<double, 3>> written_coordinates(const char* line) {
  std::array<double, 3> xyz;
  if (!read_written_coordinates(line, xyz)) return std::nullopt;
  return xyz;
}

// Columns 35-69 of an atom line as a writer leaves them when every field
// after the symbol holds its default: each field would be skipped, so the
// line sets nothing past its symbol and its coordinates.
inline constexpr std::string_view kDefaultAtomFields = " 0  0  0  0  0  0  0  0  0  0  0  0";

// Whether the line holds `kDefaultAtomFields` from byte 34 on.
inline bool default_atom_fields(std::string_view line) {
  constexpr size_t kStart = 34;
  constexpr size_t kSize = kDefaultAtomFields.size();
  if (line.size() < kStart + kSize) return false;
  return line.substr(kStart, kSize) == kDefaultAtomFields;
}

struct WrittenBondCounts {
  uint32_t first;
  uint32_t second;
  uint32_t type;
};

// A bond line of exactly twelve bytes as writers put it for a bond without
// stereo: three counts as `read_right_aligned_count` reads them, then "  0".
// Its counts go to `out`; false for any other line.
inline bool read_written_bond_counts(std::string_view line, WrittenBondCounts& out) {
  if (line.size() != 12 || line[11] != '0' || line[9] != ' ' || line[10] != ' ') return false;
  return read_right_aligned_count(line.data(), out.first) && read_right_aligned_count(line.data() + 3, out.second) &&
         read_right_aligned_count(line.data() + 6, out.type);
}

// The same counts as an optional, for a single line.
inline std::optional<WrittenBondCounts> written_bond_counts(std::string_view line) {
  WrittenBondCounts counts;
  if (!read_written_bond_counts(line, counts)) return std::nullopt;
  return counts;
}

}  // namespace brevantis::formats::mol_read
