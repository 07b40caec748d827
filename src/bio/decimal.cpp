/*
 * Formats doubles as decimal text with a chosen number of significant digits or of decimals.
 * decimal_digits does the rounding: it takes nineteen digits as an integer, rounds that to the
 * wanted count and returns digits and a point, the value being 0.digits x 10^point. The two
 * writers only lay the digits out and put back trimmed zeros, so they share one rounding rule.
 * Values that are not finite skip the rounding and give NaN or Inf.
 */
#include "bio/decimal.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace brevantis::bio::cif {
namespace {

// Nineteen significant digits of |x|, correctly rounded, as an integer g
// with 10^18 <= g < 10^19, and the point of the value 0.g x 10^point.
void approximate(double magnitude, uint64_t& g, int32_t& point) {
  char buffer[64];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 18);
  (void)ec;
  // d.ddddddddddddddddddde[+-]xx
  g = 0;
  const char* p = buffer;
  for (; p < end && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') g = g * 10 + static_cast<uint64_t>(*p - '0');
  }
  int32_t exponent = 0;
  // from_chars takes a minus sign but not a plus, so a plus is stepped over.
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
  // 1.5 has exponent 0 and so point 1, being 0.15 x 10^1.
  point = exponent + 1;
}

}  // namespace

DecimalDigits decimal_digits(double x, DigitMode mode, int32_t count) {
  DecimalDigits d;
  d.negative = std::signbit(x);
  if (!std::isfinite(x)) {
    d.finite = false;
    d.special = std::isnan(x) ? "NaN" : "Inf";
    return d;
  }
  if (x == 0.0) {
    d.digits = "0";
    d.point = 1;
    return d;
  }
  uint64_t g = 0;
  int32_t point = 0;
  approximate(std::fabs(x), g, point);
  constexpr int32_t kDigits = 19;
  // For decimals the count depends on the size: 12.345 has point 2, so 2 decimals want 4 digits. A
  // negative count means the value is too small to reach the last place; it stays unrounded, and
  // the fixed writer shows only zeros.
  const int32_t wanted = mode == DigitMode::Significant ? count : count + point;
  if (wanted >= 0 && wanted <= 23 && kDigits > wanted) {
    uint64_t scale = 1;
    for (int32_t i = 0; i < kDigits - wanted; ++i) scale *= 10;
    // 10^19 does not fit when wanted is 0; compare before dividing.
    const unsigned __int128 bumped = static_cast<unsigned __int128>(g) + scale / 2;
    unsigned __int128 limit = 1;
    for (int32_t i = 0; i < kDigits; ++i) limit *= 10;
    // A carry adds a digit in front: 9.996 to 2 decimals becomes 1000 with point 2, written as
    // 10.00.
    if (bumped >= limit) ++point;
    g = static_cast<uint64_t>(bumped / scale);
  }
  while (g != 0 && g % 1000 == 0) g /= 1000;
  // Zeros were cut three at a time, so up to two can remain for the writers to handle. 0.004 to 2
  // decimals rounds to 0 and sets no digits.
  if (g != 0) d.digits = std::to_string(g);
  d.point = point;
  return d;
}

std::string write_float_general(double x, int32_t significant) {
  if (significant < 1) significant = 1;
  const DecimalDigits d = decimal_digits(x, DigitMode::Significant, significant);
  std::string out;
  if (!d.finite) return (d.negative ? "-" : "") + d.special;
  std::string digits = d.digits.substr(0, static_cast<size_t>(significant));
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  if (digits.empty()) digits = "0";
  const int32_t m = static_cast<int32_t>(digits.size());
  const int32_t p = d.point;
  if (d.negative) out.push_back('-');
  // The exponent shown is p - 1. With 6 significant digits 0.0001 stays plain, 0.00001 gives 1e-05
  // and 1234567 gives 1.23457e+06.
  if (p < -3 || p > significant) {
    out.push_back(digits[0]);
    if (m > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(p - 1 >= 0 ? '+' : '-');
    const int32_t e = std::abs(p - 1);
    if (e < 10) out.push_back('0');
    out.append(std::to_string(e));
    return out;
  }
  if (p <= 0) {
    out.append("0.");
    out.append(static_cast<size_t>(-p), '0');
    out.append(digits);
    return out;
  }
  out.append(digits, 0, static_cast<size_t>(std::min(p, m)));
  // 1200 is down to the digits 12 with p 4, so two zeros are put back.
  if (p > m) out.append(static_cast<size_t>(p - m), '0');
  if (m > p) {
    out.push_back('.');
    out.append(digits, static_cast<size_t>(p));
  }
  return out;
}

std::string write_float_fixed(double x, int32_t decimals) {
  if (decimals < 0) decimals = 0;
  const DecimalDigits d = decimal_digits(x, DigitMode::Decimals, decimals);
  if (!d.finite) return (d.negative ? "-" : "") + d.special;
  std::string out;
  if (d.negative) out.push_back('-');
  const auto& digits = d.digits;
  const int32_t p = d.point;
  if (p <= 0) {
    out.push_back('0');
    if (decimals > 0) {
      out.push_back('.');
      // Capped at the decimals asked for: 0.00001 with 2 decimals gives 0.00, with no room left
      // for digits.
      const int32_t zeros = std::min(decimals, -p);
      out.append(static_cast<size_t>(zeros), '0');
      const int32_t room = decimals - zeros;
      const std::string_view shown = std::string_view(digits).substr(0, static_cast<size_t>(room));
      out.append(shown);
      out.append(static_cast<size_t>(room - static_cast<int32_t>(shown.size())), '0');
    }
    return out;
  }
  const size_t integer_digits = static_cast<size_t>(p);
  out.append(std::string_view(digits).substr(0, integer_digits));
  if (digits.size() < integer_digits) out.append(integer_digits - digits.size(), '0');
  if (decimals > 0) {
    out.push_back('.');
    const std::string_view rest =
        digits.size() > integer_digits ? std::string_view(digits).substr(integer_digits) : std::string_view{};
    const std::string_view shown = rest.substr(0, static_cast<size_t>(decimals));
    out.append(shown);
    out.append(static_cast<size_t>(decimals) - shown.size(), '0');
  }
  return out;
}

}  // namespace brevantis::bio::cif
