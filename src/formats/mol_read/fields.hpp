#pragma once

// The fixed-column field readers shared by every line of a V2000 block. A
// field that reaches past its line is cut at the line's end; a field that
// starts past it is empty.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "formats/mol_read/mol_read_errors.hpp"

namespace brevantis::formats::mol_read {

// Bytes [column, column + width) of `line`, cut at its end.
inline std::string_view field_at(std::string_view line, size_t column, size_t width) {
  if (column >= line.size()) return {};
  return line.substr(column, width);
}

// A 3-byte unsigned count or atom number: digits, spaces and "+" only;
// reading stops at the first non-digit after leading spaces.
std::expected<uint32_t, MolReadError> read_counts_field(std::string_view line, size_t column, size_t line_number);
// The same reading of a short field, with no message on failure.
std::optional<uint32_t> parse_unsigned_field(std::string_view field);

// A signed field: digits, spaces, "+" and "-"; blank reads 0.
std::expected<int32_t, MolReadError> parse_int_field(std::string_view line, size_t column, size_t width,
                                                     size_t line_number);
std::optional<int32_t> optional_int_field(std::string_view field);
// Trimmed, an optional sign and digits only, within the unsigned 32-bit range
// (negated for "-"); anything else, blank included, fails.
std::expected<int64_t, MolReadError> parse_strict_int_field(std::string_view line, size_t column, size_t width,
                                                            size_t line_number);

// A coordinate field read by the general rules below: digits, spaces, "+",
// ",", "-" and "." only.
std::expected<double, MolReadError> read_coordinate_field(std::string_view field, size_t line_number);

// A number read as the C library reads its longest prefix.
double read_decimal_text(std::string_view text);

MolReadError parse_error(std::string text);

// Byte classes of the line readers, independent of the locale.
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The three bytes at `field` as nearly every file writes a count, spaces
// and then one to three digits, read inline from the last byte on into
// `value`; false for any other field, which is left to `read_counts_field`.
// A line's counts are read in turn with the values kept in registers this
// way, where an optional would be kept in memory.
inline bool read_right_aligned_count(const char* field, uint32_t& value) {
  if (!is_digit(field[2])) return false;
  value = static_cast<uint32_t>(field[2] - '0');
  if (field[1] == ' ') return field[0] == ' ';
  if (!is_digit(field[1])) return false;
  value += 10 * static_cast<uint32_t>(field[1] - '0');
  if (field[0] == ' ') return true;
  if (!is_digit(field[0])) return false;
  value += 100 * static_cast<uint32_t>(field[0] - '0');
  return true;
}

// The same count as an optional, for a field of any length.
inline std::optional<uint32_t> right_aligned_count(std::string_view field) {
  uint32_t value;
  if (field.size() != 3 || !read_right_aligned_count(field.data(), value)) return std::nullopt;
  return value;
}

// What `read_counts_field` reads, for the counts line and the bond lines'
// fields; a right-aligned field is read inline.
inline std::expected<uint32_t, MolReadError> parse_counts_field(std::string_view line, size_t column,
                                                                size_t line_number) {
  if (column + 3 <= line.size()) {
    if (const std::optional<uint32_t> value = right_aligned_count(line.substr(column, 3))) return *value;
  }
  return read_counts_field(line, column, line_number);
}
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A line without its one trailing carriage return.
inline std::string_view without_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The value of four ASCII digits read as one little-endian word, the
// first digit in its lowest byte, into `value`; false when a byte is not a
// digit.
inline bool read_four_digit_word(uint32_t word, uint32_t& value) {
  static_assert(std::endian::native == std::endian::little);
  // A digit byte is 0x30-0x39: its high nibble is 3, and adding 6 keeps it
  // 3 (no byte with high nibble 3 carries into the next one).
  if ((word & 0xF0F0F0F0u) != 0x30303030u || ((word + 0x06060606u) & 0xF0F0F0F0u) != 0x30303030u) return false;
  uint32_t d = word - 0x30303030u;
  d = (d * 10 + (d >> 8)) & 0x00FF00FFu;  // two two-digit lanes
  value = (d * 100 + (d >> 16)) & 0xFFFFu;
  return true;
}

// The ten bytes at `field` as a writer puts a coordinate in them:
// right-aligned, an optional "-", integer digits up to byte 5, the point
// there and four decimals, into `value`; false for other bytes. Such a
// number is an exact integer of at most nine digits over 1e4, so a single
// division gives the correctly rounded value `read_decimal_text` gives: the
// decimals are read as one word, the leading spaces skipped in one step.
// A line's fields are read in turn with the values kept in registers this
// way, where an optional would be kept in memory.
inline bool read_four_place_coordinate(const char* field, double& value) {
  if (field[5] != '.') return false;
  uint32_t decimals_text;
  std::memcpy(&decimals_text, field + 6, 4);
  uint32_t decimals;
  if (!read_four_digit_word(decimals_text, decimals)) return false;
  // The field holds ten bytes: its first eight are read as one word, of
  // which the five before the point count.
  uint64_t head;
  std::memcpy(&head, field, 8);
  const uint64_t not_spaces = (head & 0xFFFFFFFFFFull) ^ 0x2020202020ull;
  if (not_spaces == 0) return false;
  size_t i = static_cast<size_t>(std::countr_zero(not_spaces)) / 8;
  const bool negative = field[i] == '-';
  i += negative;
  if (i == 5) return false;
  // Below 1e9, so that the signed conversion to double serves.
  int64_t whole = 0;
  for (; i < 5; ++i) {
    if (!is_digit(field[i])) return false;
    whole = whole * 10 + (field[i] - '0');
  }
  const double magnitude = static_cast<double>(whole * 10000 + decimals) / 1e4;
  value = negative ? -magnitude : magnitude;
  return true;
}

// The same value as an optional, for a field of any length.
inline std::optional<double> four_place_coordinate(std::string_view field) {
  double value;
  if (field.size() != 10 || !read_four_place_coordinate(field.data(), value)) return std::nullopt;
  return value;
}

// A coordinate of an atom line: digits, spaces, "+", ",", "-" and "." only.
// Inlined into the atom lines, so that the written form is read without
// handing an error type back through memory.
inline std::expected<double, MolReadError> parse_coordinate_field(std::string_view field,
                                                                  size_t line_number) {
  if (const std::optional<double> v = four_place_coordinate(field)) return *v;
  return read_coordinate_field(field, line_number);
}

// The value of the four to eight ASCII digits at `p` into `value`; false
// when a byte is not a digit. The bytes are read as two words, overlapping
// where there are fewer than eight, and moved to the top of one 64-bit word
// over '0' bytes, so that one test and three steps of pairing lanes read
// them all.
inline bool read_four_to_eight_digits(const char* p, size_t count, uint64_t& value) {
  static_assert(std::endian::native == std::endian::little);
  constexpr uint64_t kZeros = 0x3030303030303030ull;
  constexpr uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0ull;
  uint32_t first;
  uint32_t last;
  std::memcpy(&first, p, 4);
  std::memcpy(&last, p + count - 4, 4);
  const unsigned shift = static_cast<unsigned>(8 * (8 - count));
  const uint64_t word = ((uint64_t{first} | (uint64_t{last} << (8 * (count - 4)))) << shift) |
                        (kZeros & ((uint64_t{1} << shift) - 1));
  // As in `read_four_digit_word`: no byte whose high nibble is 3 carries.
  if ((word & kHighNibbles) != kZeros || ((word + 0x0606060606060606ull) & kHighNibbles) != kZeros) return false;
  uint64_t d = word - kZeros;
  d = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FFull;
  d = (d * 100 + (d >> 16)) & 0x0000FFFF0000FFFFull;
  value = (d * 10000 + (d >> 32)) & 0xFFFFFFFFull;
  return true;
}

// The same value as an optional.
inline std::optional<uint64_t> four_to_eight_digits(const char* p, size_t count) {
  uint64_t value;
  if (!read_four_to_eight_digits(p, count, value)) return std::nullopt;
  return value;
}

// A coordinate token as writers put it on a V3000 atom line: an optional
// "-", one to seven integer digits, the point and one to eight decimals,
// nothing else. Such a number is an exact integer of at most fifteen digits
// over an exact power of ten, so a single division gives the correctly
// rounded value `read_decimal_text` gives; it is read in one pass, four to
// eight decimals at once, into `value`; other tokens give false. A loop over a line's tokens keeps the value in
// a register this way, where an optional would be kept in memory.
inline bool read_written_decimal(std::string_view token, double& value) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  static constexpr uint64_t kScales[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  const char* p = token.data();
  const char* const end = p + token.size();
  const bool negative = p != end && *p == '-';
  p += negative;
  const char* const whole_start = p;
  uint64_t mantissa = 0;
  while (p != end && is_digit(*p)) mantissa = mantissa * 10 + static_cast<uint64_t>(*p++ - '0');
  const size_t whole = static_cast<size_t>(p - whole_start);
  if (whole == 0 || whole > 7 || p == end || *p != '.') return false;
  ++p;
  const size_t decimals = static_cast<size_t>(end - p);
  if (decimals == 0 || decimals > 8) return false;
  if (decimals >= 4) {
    uint64_t digits;
    if (!read_four_to_eight_digits(p, decimals, digits)) return false;
    mantissa = mantissa * kScales[decimals] + digits;
  } else {
    for (; p != end; ++p) {
      if (!is_digit(*p)) return false;
      mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
    }
  }
  const double magnitude = static_cast<double>(mantissa) / kPowers[decimals];
  value = negative ? -magnitude : magnitude;
  return true;
}

// The same value as an optional, for a single token.
inline std::optional<double> written_decimal_token(std::string_view token) {
  double value;
  if (!read_written_decimal(token, value)) return std::nullopt;
  return value;
}

}  // namespace brevantis::formats::mol_read
