/*
 * Reads typed values from one line of text by moving a shared position forward and marking the
 * cursor failed when a value is missing or too large. The scalar readers skip whitespace, scan as
 * far as the number reaches and store a substitute when the scan fails, so callers look at the
 * flag as well as the result. The array readers frame such scans with a parenthesis, a count and a
 * closing parenthesis. A wrong bracket gets a warning on stderr, while a bad count or element ends
 * the read with an error.
 */
#include "formats/mol_read/v3000_cursor.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

#include "diagnostics/try.hpp"
#include "formats/mol_read/fields.hpp"
#include "strings/hex_float.hpp"

namespace brevantis::formats::mol_read {
namespace {


// An optional sign and digits as a 32-bit value (negated modulo 2^32); none
// or an overflow fails the cursor.
std::optional<uint32_t> signed_digits(V3000Cursor& c) {
  bool negative = false;
  if (c.peek() == '+' || c.peek() == '-') negative = c.text[c.position++] == '-';
  uint64_t value = 0;
  size_t digits = 0;
  while (!c.at_end() && is_digit(c.peek())) {
    value = value * 10 + static_cast<uint64_t>(c.text[c.position++] - '0');
    ++digits;
    // Testing after each digit keeps the 64-bit sum from wrapping: it is at most ten times
    // 4294967295 plus 9 when it gets here.
    if (value > std::numeric_limits<uint32_t>::max()) {
      c.failed = true;
      return std::nullopt;
    }
  }
  if (digits == 0) {
    c.failed = true;
    return std::nullopt;
  }
  // Negation wraps, so "-1" becomes 4294967295, which the integer array casts back to -1.
  return negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
}

// The opening "(" of an array; a missing one is reported and read past.
bool open_array(V3000Cursor& c) {
  // A cursor that failed earlier makes the caller give up, while a live one that lacks the
  // parenthesis loses one byte and goes on to the count.
  const bool was_failed = c.failed;
  if (c.failed || c.at_end() || c.peek() != '(') {
    std::fprintf(stderr, "WARNING: first character of V3000 array is not '('\n");
    if (!c.at_end()) ++c.position;
    return !was_failed;
  }
  ++c.position;
  return true;
}

// Running out of text fails the cursor, but a different byte is consumed with just a warning. In
// both cases the caller still returns the values it read.
void close_array(V3000Cursor& c) {
  if (c.at_end()) {
    c.failed = true;
  } else if (c.text[c.position++] == ')') {
    return;
  }
  std::fprintf(stderr, "WARNING: final character of V3000 array is not ')'\n");
}

// A negative count arrives as a large number, "-1" as 4294967295, so an upper limit such as the
// nine of the real array turns it away.
std::expected<uint32_t, MolReadError> array_count(V3000Cursor& c) {
  c.skip_white();
  const std::optional<uint32_t> count = c.at_end() ? std::nullopt : signed_digits(c);
  if (!count) {
    c.failed = true;
    return std::unexpected(parse_error("invalid count value in V3000 array"));
  }
  return *count;
}

}  // namespace

void V3000Cursor::skip_white() {
  while (!at_end() && is_space(text[position])) ++position;
}

// A failed scan still returns true, with 0 stored for missing digits and the largest 32-bit value
// for an overflow, so a caller that needs a real number must test `failed` too.
bool read_v3000_unsigned(V3000Cursor& c, uint32_t& value) {
  if (c.failed) return false;
  c.skip_white();
  if (c.at_end()) {
    c.failed = true;
    value = 0;
    return true;
  }
  bool negative = false;
  if (c.peek() == '+' || c.peek() == '-') negative = c.text[c.position++] == '-';
  uint64_t v = 0;
  size_t digits = 0;
  while (!c.at_end() && is_digit(c.peek())) {
    v = v * 10 + static_cast<uint64_t>(c.text[c.position++] - '0');
    ++digits;
    if (v > std::numeric_limits<uint32_t>::max()) {
      c.failed = true;
      value = std::numeric_limits<uint32_t>::max();
      return true;
    }
  }
  if (digits == 0) {
    c.failed = true;
    value = 0;
    return true;
  }
  value = negative ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  return true;
}

// The extent is scanned first, so the parser gets a text already known to be a decimal number.
// "-.5e2" is accepted, since one digit on either side of the point is enough, while "1e" fails
// with the cursor past the "e".
bool read_v3000_real(V3000Cursor& c, double& value) {
  if (c.failed) return false;
  c.skip_white();
  const size_t start = c.position;
  size_t i = start;
  const std::string_view t = c.text;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits = 0;
  while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  }
  bool ok = digits > 0;
  if (ok && i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    size_t exponent_digits = 0;
    while (j < t.size() && is_digit(t[j])) ++j, ++exponent_digits;
    if (exponent_digits == 0) ok = false;
    i = j;
  }
  c.position = i;
  if (!ok) {
    c.failed = true;
    value = 0.0;
    return true;
  }
  value = strings::hex_float::parse_hex_float(t.data() + start, i - start).value;
  // An overflow is clamped to the largest finite double of the same sign and still fails the
  // cursor.
  if (std::isinf(value)) {
    value = value > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
    c.failed = true;
  }
  return true;
}

// The result is a view into the cursor's text, and punctuation stays in it: "A)" is one word.
std::optional<std::string_view> read_v3000_word(V3000Cursor& c) {
  if (c.failed) return std::nullopt;
  c.skip_white();
  if (c.at_end()) {
    c.failed = true;
    return std::nullopt;
  }
  const size_t start = c.position;
  while (!c.at_end() && !is_space(c.peek())) ++c.position;
  return c.text.substr(start, c.position - start);
}

std::string read_v3000_text(V3000Cursor& c) {
  std::string out;
  if (c.failed || c.at_end()) return out;
  const char first = c.peek();
  // No whitespace is skipped before this test: a space right after "KEY=" means an empty value and
  // stays unread as the separator of the next field.
  if (first == ' ') return out;
  if (first == '\'') {
    ++c.position;
    return out;
  }
  if (first == '"') {
    ++c.position;
    // Without a closing quote this takes the rest of the line.
    while (!c.at_end()) {
      const char ch = c.text[c.position++];
      if (ch != '"') {
        out += ch;
      } else if (c.peek() == '"') {
        out += '"';
        ++c.position;
      } else {
        break;
      }
    }
  } else {
    c.skip_white();
    const size_t start = c.position;
    while (!c.at_end() && !is_space(c.peek())) ++c.position;
    out = std::string(c.text.substr(start, c.position - start));
  }
  while (!out.empty() && is_space(out.back()) && out.back() != '\v') out.pop_back();
  return out;
}

std::expected<std::vector<int32_t>, MolReadError> read_v3000_int_array(V3000Cursor& c, uint64_t max_count) {
  if (!open_array(c)) return std::unexpected(parse_error("invalid count value in V3000 array"));
  const uint32_t count = BV_TRY(array_count(c));
  if (count > max_count) return std::unexpected(parse_error("invalid count value"));
  std::vector<int32_t> values;
  // The count is bounded by the caller's maximum, itself bounded by the atoms
  // or bonds read, so it can be reserved.
  values.reserve(count);
  for (uint32_t k = 0; k < count; ++k) {
    c.skip_white();
    const std::optional<uint32_t> v = c.at_end() ? std::nullopt : signed_digits(c);
    if (!v) {
      c.failed = true;
      return std::unexpected(parse_error("invalid value in V3000 array"));
    }
    // The cast keeps the bit pattern, so 4294967295 and "-1" give the same element.
    values.push_back(static_cast<int32_t>(*v));
  }
  close_array(c);
  return values;
}

std::expected<std::vector<double>, MolReadError> read_v3000_real_array(V3000Cursor& c) {
  if (!open_array(c)) return std::unexpected(parse_error("invalid count value in V3000 array"));
  const uint32_t count = BV_TRY(array_count(c));
  if (count > 9) return std::unexpected(parse_error("invalid count value"));
  std::vector<double> values(count, 0.0);
  for (double& v : values) {
    // The reader returns true even for a value it could not parse, hence the second test.
    if (!read_v3000_real(c, v) || c.failed) return std::unexpected(parse_error("invalid value in V3000 array"));
  }
  close_array(c);
  return values;
}

}  // namespace brevantis::formats::mol_read
