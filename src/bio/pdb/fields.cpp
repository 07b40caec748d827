/*
 * Turns fixed columns of PDB lines into numbers, residue addresses, elements, names and matrix
 * rows, keeping no state between calls. Plain integers and sequence numbers share one integer
 * rule, while sequence and serial columns first look for a leading letter, which marks a base-36
 * number. Element decoding starts from column position: names whose layout settles the element are
 * answered at once and the rest fall through to the symbol lookup. The readers take raw pointers
 * and do not check length, so the buffer must cover the columns asked for.
 */
#include "bio/pdb/fields.hpp"

#include <limits>

#include "bio/numeric.hpp"
#include "bio/residue.hpp"

namespace brevantis::bio::pdb {
namespace {

uint8_t byte(const char* p, size_t i) { return static_cast<uint8_t>(p[i]); }

// Deuterium reads as hydrogen here; `ElementResult` carries the isotope apart.
uint8_t one_letter(uint8_t upper) { return one_letter_element(upper, 1); }

ElementResult single_letter(uint8_t c) {
  if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 32);
  return {one_letter(c), c == 'D'};
}

// Value of one base-36 digit in either case: 'A' and 'a' give 10, 'Z' gives 35. The -1 for other
// bytes is what ends the digit loops of the callers.
int base36(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return -1;
}

// Leading blanks, one sign, digits to the field's end; 64-bit so that any
// width the callers use can be checked against 32 bits.
std::optional<int32_t> integer_rule(const char* c, size_t width) {
  size_t i = 0;
  while (i < width && is_blank(byte(c, i))) ++i;
  // A blank field counts as 0, not as a failure. parse_seq_field tests for blanks before it calls,
  // so there a missing number stays absent.
  if (i == width) return 0;
  bool negative = false;
  if (byte(c, i) == '+' || byte(c, i) == '-') {
    negative = byte(c, i) == '-';
    ++i;
  }
  int64_t value = 0;
  for (; i < width && is_digit(byte(c, i)); ++i) {
    value = value * 10 + (byte(c, i) - '0');
    // Leaving here keeps the 64-bit value from overflowing on long fields. One past the maximum is
    // let through because "-2147483648" needs it; without the minus sign the check below refuses
    // it.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
    return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace

bool is_blank(uint8_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

std::expected<SeqField, std::monostate> parse_seq_field(const char* c) {
  SeqField out;
  const uint8_t c5 = byte(c, 4);
  // A line that ends right after the number has its line break in this column, so CR and LF count
  // as no code, like a space.
  if (c5 != '\n' && c5 != '\r' && c5 != ' ') {
    out.has_insertion_code = true;
    out.insertion_code = c5;
  }
  const uint8_t c1 = byte(c, 0);
  if (c1 >= 0x41 && c1 <= 0x7F) {
    int64_t numeral = 0;
    if (base36(c1) >= 0) {
      numeral = base36(c1);
      for (size_t i = 1; i < 4; ++i) {
        const int digit = base36(byte(c, i));
        if (byte(c, i) == 0 || digit < 0) break;
        numeral = numeral * 36 + digit;
      }
    }
    // The offset makes base 36 go on where four decimal digits end: "A000" is 10 * 36^3 = 466560,
    // and less 456560 that is 10000.
    out.number = static_cast<int32_t>(numeral - 456560);
    return out;
  }
  if (is_blank(c1) && is_blank(byte(c, 1)) && is_blank(byte(c, 2)) && is_blank(byte(c, 3))) return out;
  const auto value = integer_rule(c, 4);
  if (!value) return std::unexpected(std::monostate{});
  out.number = *value;
  return out;
}

std::expected<ResidueAddress, ResidueAddressError> parse_residue_key(const char* seq, const char* name) {
  const auto field = parse_seq_field(seq);
  if (!field) return std::unexpected(ResidueAddressError::SequenceIdNotRepresentable{});
  ResidueAddress address;
  address.sequence_number = field->number;
  if (field->has_insertion_code && field->insertion_code != ' ')
    address.insertion_code = field->insertion_code;
  const std::string_view trimmed = trim_field_bytes(std::string_view(name, 3));
  for (char c : trimmed) {
    if (static_cast<uint8_t>(c) >= 0x80)
      return std::unexpected(ResidueAddressError::ResidueNameNotAscii{static_cast<uint8_t>(c)});
  }
  address.name = *ResidueName::from_ascii(trimmed);
  return address;
}

int32_t decode_serial_field(const char* c) {
  const uint8_t c0 = byte(c, 0);
  if ((c0 >= 'A' && c0 <= 'Z') || (c0 >= 'a' && c0 <= 'z')) {
    int64_t numeral = base36(c0);
    for (size_t i = 1; i < 5; ++i) {
      const int digit = base36(byte(c, i));
      if (digit < 0) break;
      numeral = numeral * 36 + digit;
    }
    // Same scheme over five columns: "A0000" is 10 * 36^4 = 16796160, which becomes 100000, the
    // number after 99999.
    return static_cast<int32_t>(numeral - 16696160);
  }
  // Stopping at 4 keeps the sign test inside the five columns even when they are all blank; such a
  // field gives 0.
  size_t i = 0;
  while (i < 4 && is_blank(byte(c, i))) ++i;
  bool negative = false;
  if (byte(c, i) == '+' || byte(c, i) == '-') {
    negative = byte(c, i) == '-';
    ++i;
  }
  int32_t value = 0;
  for (; i < 5 && is_digit(byte(c, i)); ++i) value = value * 10 + (byte(c, i) - '0');
  return negative ? -value : value;
}

ElementResult element_from_field(const char* name) {
  const uint8_t x = byte(name, 0), y = byte(name, 1), f = byte(name, 3);
  if (x == ' ' || is_digit(x)) {
    // Only upper-case letters after a space or digit name an element.
    if (y >= 'A' && y <= 'Z') return {one_letter(y), y == 'D'};
    return {};
  }
  if (is_digit(y)) {
    if (x >= 'A' && x <= 'Z') return {one_letter(x), x == 'D'};
    return {};
  }
  // A name that fills the fourth column and starts with H or D is hydrogen: "HG11" ends here,
  // while "HG  " goes on to the two-letter lookup.
  if (f != ' ') {
    const uint8_t upper = x & 0xDF;
    if (upper == 'D') return {1, true};
    if (upper == 'H') return {1, false};
  }
  return element_from_symbol(x, y);
}

ElementResult element_from_symbol(uint8_t x, uint8_t y) {
  if (x == 0) return {};
  if (x == ' ') return single_letter(y);
  // The mask turns a space into 0 and leaves NUL, LF and CR at 13 or below, so a symbol followed
  // by padding or a line end is read as one letter.
  if ((y & 0xDF) > 13) {
    return {two_letter_element(x & 0xDF, y & 0xDF), false};
  }
  return single_letter(x);
}

std::optional<int32_t> parse_int_field(const char* c, size_t width) { return integer_rule(c, width); }

std::expected<std::string, PdbSecondaryRecordError> parse_name_field(const char* line, size_t column) {
  const std::string_view trimmed = trim_field_bytes(std::string_view(line + column, 4));
  const size_t valid = utf8_valid_up_to(trimmed);
  if (valid != trimmed.size()) {
    // The first number is the column in the line, the second an offset into the trimmed text.
    return std::unexpected(PdbSecondaryRecordError::TextFieldNotUtf8{column, valid});
  }
  return std::string(trimmed);
}

int parse_matrix_row(BioTransform& transform, const char* line, size_t n) {
  if (n < 46) return 0;
  const uint8_t d = byte(line, 5);
  if (d < '1' || d > '3') return static_cast<int>(d) - 48;
  const size_t row = d - '1';
  for (size_t k = 0; k < 3; ++k) {
    transform.matrix[row][k] = numeric::parse_f64_prefix(std::string_view(line + 10 + 10 * k, 10)).value;
  }
  // A line may stop inside the translation column: with n = 50 just 5 bytes are parsed, and from
  // 55 on the full 10.
  const size_t width = n < 55 ? n - 45 : 10;
  transform.translation[row] = numeric::parse_f64_prefix(std::string_view(line + 45, width)).value;
  return d - '0';
}

}  // namespace brevantis::bio::pdb
