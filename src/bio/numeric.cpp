/*
 * Finds the longest numeric prefix of a field and converts it to a double. Blanks and a sign are
 * taken first, then special words are tried, then a hand-written scan fixes where the decimal
 * number ends. Just that stretch is handed to std::from_chars, so the grammar is decided here and
 * the library supplies the rounding. Where the library reports a number as out of range, its text
 * is looked at again to choose between infinity and zero.
 */
#include "bio/numeric.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace brevantis::bio::numeric {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The prefix must be given in lower case, since only the text is folded.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

// An out-of-range number still counts as converted; NoNumber is the one status that does not.
NumericPrefix result(double value, size_t end, NumericPrefixStatus status) {
  return {value, end, status, status != NumericPrefixStatus::NoNumber};
}

// "inf", "infinity", "nan" and "nan(chars)" in any case, after the sign.
std::optional<NumericPrefix> special_value(std::string_view body, bool negative, size_t body_start) {
  if (body.size() < 3) return std::nullopt;
  if (starts_with_nocase(body, "inf")) {
    // The longer word is taken only when complete, so infinit counts as inf and ends after three
    // characters.
    const size_t len = body.size() >= 8 && starts_with_nocase(body, "infinity") ? 8 : 3;
    const double inf = std::numeric_limits<double>::infinity();
    return result(negative ? -inf : inf, body_start + len, NumericPrefixStatus::Valid);
  }
  if (starts_with_nocase(body, "nan")) {
    size_t len = 3;
    if (body.size() >= 5 && body[3] == '(') {
      size_t k = 4;
      while (k < body.size() &&
             (is_digit(body[k]) || body[k] == '_' || (lower(body[k]) >= 'a' && lower(body[k]) <= 'z')))
        ++k;
      // The bracket belongs to the number only if it is closed: nan(a1) has length 7, while nan(a1
      // ends after nan.
      if (k < body.size() && body[k] == ')') len = k + 1;
    }
    // The bits are spelled out so that the sign of the NaN is fixed along with its quiet payload.
    const double nan = std::bit_cast<double>(negative ? 0xFFF8000000000000ull : 0x7FF8000000000000ull);
    return result(nan, body_start + len, NumericPrefixStatus::Valid);
  }
  return std::nullopt;
}

// The decimal number at the start of the unsigned body: digits, an
// optional fraction and an exponent only when it has digits.
struct DecimalScan {
  size_t end = 0;
  size_t digits = 0;
  bool nonzero_digit = false;
};

DecimalScan scan_decimal(std::string_view body) {
  DecimalScan s;
  // An alias of the end field, so moving k moves the reported end.
  size_t& k = s.end;
  while (k < body.size() && is_digit(body[k])) {
    s.nonzero_digit |= body[k] != '0';
    ++k;
    ++s.digits;
  }
  if (k < body.size() && body[k] == '.') {
    size_t f = k + 1;
    size_t fraction_digits = 0;
    while (f < body.size() && is_digit(body[f])) {
      s.nonzero_digit |= body[f] != '0';
      ++f;
      ++fraction_digits;
    }
    // A point counts when there is a digit on either side of it: 5. and .5 are taken whole, a lone
    // point is not a number.
    if (s.digits + fraction_digits > 0) {
      k = f;
      s.digits += fraction_digits;
    }
  }
  if (s.digits == 0) return s;
  if (k < body.size() && (body[k] == 'e' || body[k] == 'E')) {
    size_t e = k + 1;
    if (e < body.size() && (body[e] == '+' || body[e] == '-')) ++e;
    // The exponent is tried on a separate index and accepted once a digit is seen, so 12e+ ends
    // after 12.
    if (e < body.size() && is_digit(body[e])) {
      while (e < body.size() && is_digit(body[e])) ++e;
      k = e;
    }
  }
  return s;
}

// For a number the conversion refused as out of range (it leaves the value
// unset then): whether it is too large rather than too small, by the
// decimal exponent of its first significant digit.
bool too_large(std::string_view body, size_t k) {
  int64_t exponent = 0;
  size_t e = body.find_first_of("eE", 0);
  if (e != std::string_view::npos && e < k) {
    int64_t sign = 1;
    size_t p = e + 1;
    if (body[p] == '+' || body[p] == '-') sign = body[p++] == '-' ? -1 : 1;
    while (p < k) {
      // Digits stop counting once the exponent has reached 100000000. That keeps it below ten
      // digits, so a long run of digits can't overflow.
      if (exponent < 100000000) exponent = exponent * 10 + (body[p] - '0');
      ++p;
    }
    exponent *= sign;
  }
  const size_t mantissa_end = e == std::string_view::npos || e > k ? k : e;
  int64_t lead = 0;  // position of the first nonzero digit relative to the point
  const size_t point = body.substr(0, mantissa_end).find('.');
  const size_t int_len = point == std::string_view::npos ? mantissa_end : point;
  for (size_t i = 0; i < mantissa_end; ++i) {
    if (body[i] == '.' || body[i] == '0') continue;
    // Places the number as 0.d... times ten to this power: 123.4 gives 3 and .005 gives -2.
    lead = i < int_len ? static_cast<int64_t>(int_len - i) : -static_cast<int64_t>(i - int_len - 1);
    break;
  }
  // 1e400 gives 1 + 400 and is too large; 0.001e-400 gives -2 - 400 and is too small.
  return lead + exponent > 0;
}

}  // namespace

NumericPrefix parse_f64_prefix(std::string_view field) {
  if (const size_t nul = field.find('\0'); nul != std::string_view::npos) field = field.substr(0, nul);
  size_t pos = 0;
  while (pos < field.size() && (field[pos] == ' ' || (field[pos] >= 0x09 && field[pos] <= 0x0D))) ++pos;
  // std::from_chars takes a minus sign but no plus, so the plus is dropped before its text begins.
  if (pos < field.size() && field[pos] == '+') ++pos;
  const size_t start = pos;
  const bool negative = pos < field.size() && field[pos] == '-';
  const size_t body_start = negative ? pos + 1 : pos;
  const std::string_view body = field.substr(std::min(body_start, field.size()));
  if (auto special = special_value(body, negative, body_start)) return *special;

  const DecimalScan scan = scan_decimal(body);
  if (scan.digits == 0) return result(0.0, start, NumericPrefixStatus::NoNumber);
  const size_t k = scan.end;
  const std::string_view text = field.substr(start, body_start - start + k);
  double value = 0.0;
  const auto [ptr, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // Counted from the start of the field, with skipped blanks and the sign included.
  const size_t end = body_start + k;
  if (ec == std::errc::result_out_of_range || ptr != text.data() + text.size()) {
    // The grammar above passed, so only the magnitude can be to blame:
    // too large gives infinity, too small zero.
    const double magnitude = too_large(body, k) ? std::numeric_limits<double>::infinity() : 0.0;
    return result(negative ? -magnitude : magnitude, end, NumericPrefixStatus::OutOfRange);
  }
  // Covers a library that returns infinity or zero without an error. Zero is suspicious only if
  // the mantissa had a nonzero digit, so 0.000 and 0e5 stay valid.
  const bool out_of_range = std::isinf(value) || (value == 0.0 && scan.nonzero_digit);
  return result(value, end, out_of_range ? NumericPrefixStatus::OutOfRange : NumericPrefixStatus::Valid);
}

}  // namespace brevantis::bio::numeric
