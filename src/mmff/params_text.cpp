/*
 * Cuts parameter text into lines, lines into TAB-separated cells, and cells into numbers. Lines
 * taken from the cursor feed the splitter, whose cells suit the two number parsers. Lines and
 * cells are views into the caller's text, which must outlive them. The parsers answer nullopt for
 * a malformed or out-of-range cell.
 */
#include "mmff/params_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "strings/ascii_case.hpp"

namespace brevantis::mmff::params_text {

std::optional<std::string_view> processed_lines(std::string_view& cursor) {
  const size_t lf = cursor.find('\n');
  if (lf == std::string_view::npos) {
    cursor = {};
    return std::nullopt;
  }
  std::string_view line = cursor.substr(0, lf);
  cursor.remove_prefix(lf + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

void split_fields(std::string_view line, std::vector<std::string_view>& out) {
  out.clear();
  size_t start = 0;
  // An empty cell leaves no placeholder, so two TABs in a row shift later cells down one index. At
  // the last piece `tab` becomes the line size, which pushes `start` past it and ends the loop.
  while (start <= line.size()) {
    size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) tab = line.size();
    if (tab > start) out.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> out;
  split_fields(line, out);
  return out;
}

std::optional<uint32_t> parse_unsigned(std::string_view cell) {
  bool negative = false;
  if (!cell.empty() && (cell[0] == '+' || cell[0] == '-')) {
    negative = cell[0] == '-';
    cell.remove_prefix(1);
  }
  if (cell.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : cell) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint32_t digit = static_cast<uint32_t>(c - '0');
    // Tested before multiplying, so the product cannot wrap. With value 429496729, digit 5 is
    // accepted and gives 4294967295, while digit 6 lowers the bound to 429496728 and is refused.
    if (value > (std::numeric_limits<uint32_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return negative ? static_cast<uint32_t>(0u - value) : value;
}

std::optional<double> parse_float(std::string_view cell) {
  std::string_view body = cell;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  if (strings::equals_ascii_lowercase(body, "nan")) return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
  if (strings::equals_ascii_lowercase(body, "inf") || strings::equals_ascii_lowercase(body, "infinity"))
    return sign * std::numeric_limits<double>::infinity();
  if (body.size() >= 5 && strings::equals_ascii_lowercase(body.substr(0, 4), "nan(") && body.back() == ')')
    return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
  // Only digits and the point may follow the sign: from_chars would take a
  // second sign or a hex or inf spelling the grammar does not allow.
  if (body.empty() || !((body[0] >= '0' && body[0] <= '9') || body[0] == '.')) return std::nullopt;
  double value = 0.0;
  const char* end = body.data() + body.size();
  const auto [ptr, ec] = std::from_chars(body.data(), end, value, std::chars_format::general);
  // Checked before the error code, because an out-of-range number still reports where its text
  // ends. Trailing characters, or a lone point, fail here.
  if (ptr != end) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Overflow fails; a value too small for a double reads as its nearest.
    const std::string copy(body);
    // from_chars leaves `value` untouched when out of range, so strtod decides, and it needs the
    // terminated copy.
    value = std::strtod(copy.c_str(), nullptr);
    if (!std::isfinite(value)) return std::nullopt;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace brevantis::mmff::params_text
