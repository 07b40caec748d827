/*
 * Converts fixed-width text fields to numbers in two stages: a check that the field holds only
 * permitted bytes, then a conversion that reads a leading number and ignores what follows. Bad
 * bytes are reported as an error or an empty optional, whereas an overflow in the lenient integer
 * readers gives 0. parse_strict_int_field stands apart, as it accepts nothing after the digits and
 * fails on overflow.
 */
#include "formats/mol_read/fields.hpp"

#include <fmt/format.h>

#include <limits>

#include "strings/hex_float.hpp"

namespace brevantis::formats::mol_read {
namespace {

// Fields are a few bytes wide: a plain loop beats a call into the C library.
std::string_view cut_at_nul(std::string_view field) {
  size_t n = 0;
  while (n < field.size() && field[n] != '\0') ++n;
  return field.substr(0, n);
}

// Digits after leading spaces and an optional plus sign, up to the first
// non-digit; overflow gives 0.
uint32_t read_leading_unsigned(std::string_view field) {
  // Examples: " 12" gives 12, "1 2" gives 1, and "+ 5" gives 0 because no digit follows the sign
  // directly.
  size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  if (i < field.size() && field[i] == '+') ++i;
  uint64_t value = 0;
  for (; i < field.size() && is_digit(field[i]); ++i) {
    value = value * 10 + static_cast<uint64_t>(field[i] - '0');
    // Checked at each digit, so the 64-bit value cannot itself overflow on a long field.
    if (value > std::numeric_limits<uint32_t>::max()) return 0;
  }
  return static_cast<uint32_t>(value);
}

// An empty field passes, and read_leading_unsigned then gives 0 for it.
bool unsigned_characters(std::string_view field) {
  for (char c : field) {
    if (!is_digit(c) && c != ' ' && c != '+') return false;
  }
  return true;
}

// Empty only for a byte outside the permitted set. Odd arrangements still read: "5-3" gives 5 and
// "--5" gives 0.
std::optional<int32_t> read_signed(std::string_view field) {
  for (char c : field) {
    if (!is_digit(c) && c != ' ' && c != '+' && c != '-') return std::nullopt;
  }
  size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  if (i == field.size()) return 0;
  // A sign of either kind: "+12" is 12, as in the count fields.
  const bool negative = field[i] == '-';
  if (negative || field[i] == '+') ++i;
  int64_t value = 0;
  for (; i < field.size() && is_digit(field[i]); ++i) {
    value = value * 10 + (field[i] - '0');
    // One more than the int32_t maximum is let through because the sign is applied later:
    // "-2147483648" is in range, while "2147483648" is caught by the last test and gives 0.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return 0;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(value);
}

}  // namespace

MolReadError parse_error(std::string text) { return MolReadError::Parse{std::move(text)}; }

namespace {

// Kept out of line so that the reading of every good field stays short.
std::unexpected<MolReadError> counts_field_error(std::string_view field, size_t line_number) {
  return std::unexpected(
      parse_error(fmt::format("Cannot convert '{}' to unsigned int on line {}", field, line_number)));
}

}  // namespace

std::expected<uint32_t, MolReadError> read_counts_field(std::string_view line, size_t column,
                                                        size_t line_number) {
  const std::string_view field = cut_at_nul(field_at(line, column, 3));
  if (!unsigned_characters(field)) return counts_field_error(field, line_number);
  return read_leading_unsigned(field);
}

std::optional<uint32_t> parse_unsigned_field(std::string_view field) {
  field = cut_at_nul(field);
  if (!unsigned_characters(field)) return std::nullopt;
  return read_leading_unsigned(field);
}

std::expected<int32_t, MolReadError> parse_int_field(std::string_view line, size_t column, size_t width,
                                                     size_t line_number) {
  const std::string_view field = cut_at_nul(field_at(line, column, width));
  const std::optional<int32_t> value = read_signed(field);
  if (!value) {
    return std::unexpected(
        parse_error(fmt::format("Cannot convert '{}' to int on line {}", field, line_number)));
  }
  return *value;
}

std::optional<int32_t> optional_int_field(std::string_view field) { return read_signed(cut_at_nul(field)); }

std::expected<int64_t, MolReadError> parse_strict_int_field(std::string_view line, size_t column,
                                                            size_t width, size_t line_number) {
  // Not cut at a NUL as in the other readers, so a NUL in the field counts as a bad byte and
  // fails.
  const std::string_view field = field_at(line, column, width);
  auto fail = [&] {
    return std::unexpected(
        parse_error(fmt::format("Cannot convert '{}' to unsigned int on line {}", field, line_number)));
  };
  std::string_view t = field;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  bool negative = false;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  // Catches both a blank field and a lone sign. A space between sign and digits, as in "- 5",
  // fails in the loop below.
  if (t.empty()) return fail();
  uint64_t value = 0;
  for (char c : t) {
    if (!is_digit(c)) return fail();
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > std::numeric_limits<uint32_t>::max()) return fail();
  }
  // The magnitude may reach 4294967295 with either sign, which is why the result is 64 bits wide.
  return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

std::expected<double, MolReadError> read_coordinate_field(std::string_view field, size_t line_number) {
  field = cut_at_nul(field);
  // Checks the bytes but not their arrangement: "1.2.3" passes, and its value is whatever
  // read_decimal_text makes of it.
  for (char c : field) {
    if (!is_digit(c) && c != ' ' && c != '+' && c != ',' && c != '-' && c != '.') {
      return std::unexpected(parse_error(fmt::format("Cannot process coordinates on line {}", line_number)));
    }
  }
  return read_decimal_text(field);
}

double read_decimal_text(std::string_view text) {
  return strings::hex_float::parse_hex_float(text.data(), text.size()).value;
}

}  // namespace brevantis::formats::mol_read
