#pragma once

// Reading the text of one MOL block (V2000 or V3000) into the engine's own
// record. Failures are message texts; no partial record is returned.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "avalon/molecule.hpp"

namespace brevantis::avalon {

std::expected<AvalonMolecule, std::string> read_mol_block(std::string_view text);

namespace molfile {

// Lines of at most 4001 bytes ending at a line feed or carriage return, with
// trailing white space removed; the current line is absent at the end of the
// text.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}
  // Reads the line at the position; false (and no current line) at the end.
  bool next_line();
  bool has_line() const { return line_.has_value(); }
  std::string_view line() const { return *line_; }
  size_t line_number() const { return line_number_; }
  // Bytes [a, b) of the current line cut at its end; empty when a is past the
  // end or either end splits a character.
  std::string_view column(size_t a, size_t b) const;

 private:
  std::string_view text_;
  size_t pos_ = 0;
  size_t line_number_ = 0;
  std::optional<std::string_view> line_;
};

using Status = std::expected<void, std::string>;

std::string_view trim(std::string_view s);
std::string_view trim_end(std::string_view s);
std::string take_chars(std::string_view text, size_t n);
int32_t int_field_or_zero(std::string_view field);
std::expected<int32_t, std::string> parse_int_strict(std::string_view field, std::string_view name);
std::expected<float, std::string> parse_real(std::string_view field, std::string_view name);
std::optional<uint64_t> parse_unsigned(std::string_view field);

// The V2000 property block, at most `limit` lines, starting at the current line.
Status read_v2000(LineCursor& cursor, AvalonMolecule& molecule, int32_t limit);
// The V3000 connection table; the cursor stands on the counts line.
Status read_v3000(LineCursor& cursor, AvalonMolecule& molecule);
// A V3000 MASS= value as the shift from the symbol's average mass.
int32_t mass_difference_from_mass(std::string_view symbol, float mass);

}  // namespace molfile
}  // namespace brevantis::avalon
