/*
 * Turns table text into an ordered list of preferences and stops at the first line it can't read.
 * `parse_table_text` cuts the text at line feeds and hands every line that is not a comment to
 * `read_line`, which takes the first token as the SMARTS and the next twelve as sign and
 * force-constant pairs. The two number readers return nothing on a malformed token, and
 * `read_line` turns that into an error carrying the token and its line. The SMARTS is only copied
 * here: `query` keeps its "not compiled" default until `compile_preferences` has run over the
 * list.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "conformers/conformers_errors.hpp"
#include "conformers/torsion_preferences/preference_table.hpp"
#include "strings/ascii_case.hpp"

namespace brevantis::conformers::torsion_preferences {

namespace {

using E = TorsionPreferencesError;

bool is_white_space(uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// The byte length of the white-space character at `i`, or 0. Bytes that are
// not valid UTF-8 are not white space.
size_t white_space_at(std::string_view s, size_t i) {
  // The cast keeps lead bytes positive: where char is signed, 0xC2 would otherwise be negative and
  // match none of the tests below.
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t b = byte(i);
  if (b < 0x80) return is_white_space(b) ? 1 : 0;
  const auto continuation = [&](size_t k) { return k < s.size() && (byte(k) & 0xC0) == 0x80; };
  // After the lead byte 0xC2 the code point equals the continuation byte, so C2 A0 is U+00A0 and
  // counts as two bytes of white space.
  if (b == 0xC2 && continuation(i + 1)) return is_white_space(byte(i + 1)) ? 2 : 0;
  if ((b == 0xE1 || b == 0xE2 || b == 0xE3) && continuation(i + 1) && continuation(i + 2)) {
    // Joins the payload bits of the three bytes: E2 80 89 gives 0x2000 | 0 | 0x09 = U+2009, which
    // is white space of length 3.
    const uint32_t cp = ((b & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu);
    return is_white_space(cp) ? 3 : 0;
  }
  return 0;
}

// The line's tokens, split at runs of white space.
std::vector<std::string_view> tokens_of(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    if (const size_t w = white_space_at(line, i)) {
      i += w;
      continue;
    }
    // The byte at `i` is known not to start white space, so the token has at least one byte.
    // Tokens are views into the line and must not outlive its text.
    const size_t start = i;
    while (i < line.size() && white_space_at(line, i) == 0) ++i;
    out.push_back(line.substr(start, i - start));
  }
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Optional sign, then decimal digits only, within 32 bits.
std::optional<int32_t> read_sign(std::string_view token) {
  std::string_view digits = token;
  const bool negative = !digits.empty() && digits[0] == '-';
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  int64_t magnitude = 0;
  for (char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
    // Tested after each digit, so the 64-bit magnitude can't overflow however long the token is.
    // 2147483648 passes here because its negative fits in 32 bits; without a minus it is refused
    // below.
    if (magnitude > int64_t{1} << 31) return std::nullopt;
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(value);
}

// Whether a number too large or too small for a double lies above 1 in
// magnitude: the decimal exponent of its first significant digit.
bool overflows(std::string_view mantissa, int64_t exponent) {
  // `position` is the power of ten of the first nonzero digit. For "120" the point counts as index
  // 3 and the digit is at 0, giving 2; for "0.005" they are 1 and 4, giving -3. With exponent 400
  // the latter sums to 397, so the number is too large rather than too small.
  const size_t point = std::min(mantissa.find('.'), mantissa.size());
  const size_t first = mantissa.find_first_of("123456789");
  const int64_t position =
      first < point ? static_cast<int64_t>(point - first) - 1 : -static_cast<int64_t>(first - point);
  return exponent + position >= 0;
}

// Digits with an optional fraction and exponent after an optional sign, or
// inf, infinity or nan in any letter case. Out of range reads as infinity
// or zero.
std::optional<double> read_force_constant(std::string_view token) {
  std::string_view body = token;
  const bool negative = !body.empty() && body[0] == '-';
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
  const double sign = negative ? -1.0 : 1.0;
  if (strings::equals_ascii_lowercase(body, "inf") || strings::equals_ascii_lowercase(body, "infinity"))
    return sign * std::numeric_limits<double>::infinity();
  // Multiplying a NaN by -1 need not change its sign bit, so the sign is copied on instead.
  if (strings::equals_ascii_lowercase(body, "nan")) return std::copysign(std::nan(""), sign);
  size_t i = 0, digits = 0;
  while (i < body.size() && is_digit(body[i])) ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_digit(body[i])) ++i, ++digits;
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, while ".", "e5" and an
  // empty body are refused. A second sign, as in "+-5", also ends here, before `from_chars` could
  // accept the minus.
  if (digits == 0) return std::nullopt;
  const std::string_view mantissa = body.substr(0, i);
  int64_t exponent = 0;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    const bool negative_exponent = i < body.size() && body[i] == '-';
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    size_t exponent_digits = 0;
    for (; i < body.size() && is_digit(body[i]); ++i, ++exponent_digits) {
      // Saturates: any exponent past this is out of range either way.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (body[i] - '0');
    }
    if (exponent_digits == 0) return std::nullopt;
    if (negative_exponent) exponent = -exponent;
  }
  if (i != body.size()) return std::nullopt;
  double value = 0.0;
  // The sign is already stripped, since `from_chars` takes no leading plus. When the result is out
  // of range it leaves `value` unset, so the scanned mantissa and exponent decide between infinity
  // and zero.
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range) {
    value = overflows(mantissa, exponent) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  return sign * value;
}

std::expected<TorsionPreference, E> read_line(std::string_view line, size_t index) {
  const auto tokens = tokens_of(line);
  if (tokens.empty()) return std::unexpected(E::MissingSmartsPattern{std::string(line)});
  TorsionPreference p;
  p.smarts = std::string(tokens[0]);
  p.torsion_idx = index;
  for (size_t term = 0; term < 6; ++term) {
    // Token 0 is the SMARTS, so term 0 reads tokens 1 and 2 and term 5 reads tokens 11 and 12.
    // Both bounds are tested before use, and the leftmost problem is the one reported.
    const size_t at = 1 + 2 * term;
    if (at >= tokens.size()) return std::unexpected(E::IncompleteParameterLine{std::string(line)});
    const auto sign = read_sign(tokens[at]);
    if (!sign) return std::unexpected(E::InvalidIntegerToken{std::string(tokens[at]), std::string(line)});
    if (at + 1 >= tokens.size()) return std::unexpected(E::IncompleteParameterLine{std::string(line)});
    const auto force_constant = read_force_constant(tokens[at + 1]);
    if (!force_constant)
      return std::unexpected(E::InvalidFloatToken{std::string(tokens[at + 1]), std::string(line)});
    p.signs[term] = *sign;
    p.force_constants[term] = *force_constant;
  }
  return p;
}

}  // namespace

std::expected<std::vector<TorsionPreference>, TorsionPreferencesError> parse_table_text(
    std::string_view text) {
  std::vector<TorsionPreference> out;
  size_t start = 0;
  // A final line feed does not produce an extra empty line, but a blank line anywhere else reaches
  // `read_line` and fails as a missing SMARTS.
  while (start < text.size()) {
    const size_t feed = text.find('\n', start);
    std::string_view line =
        text.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start);
    // A carriage return on a last line without a line feed stays, but `tokens_of` treats it as
    // white space, so it can show only in an error's copy of the line.
    if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    start = feed == std::string_view::npos ? text.size() : feed + 1;
    if (line.starts_with('#')) continue;
    auto p = read_line(line, out.size());
    if (!p) return std::unexpected(std::move(p).error());
    out.push_back(std::move(*p));
  }
  return out;
}

}  // namespace brevantis::conformers::torsion_preferences
