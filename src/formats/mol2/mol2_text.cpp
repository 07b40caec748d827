/*
 * Cuts Mol2 text into lines, tokens and integers without copying: the views returned point into
 * the caller's text, which must outlive them. Lines advance a cursor the caller holds, while
 * Tokens shrinks its own view. Both integer parsers share signed_magnitude for the syntax and then
 * apply their own range.
 */
#include "formats/mol2/mol2_text.hpp"

#include <charconv>
#include <limits>

namespace brevantis::formats::mol2 {

std::string_view next_line(std::string_view text, size_t& cursor) {
  // An exhausted text gives the same empty view as a blank line, so a caller tells them apart by
  // comparing the cursor with the text size. "a\n" yields one line and leaves the cursor at 2, the
  // end.
  if (cursor >= text.size()) return {};
  const size_t lf = text.find('\n', cursor);
  const size_t end = lf == std::string_view::npos ? text.size() : lf;
  std::string_view line = text.substr(cursor, end - cursor);
  cursor = lf == std::string_view::npos ? text.size() : lf + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim_end(std::string_view s) {
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  return trim_end(s);
}

std::optional<std::string_view> Tokens::next() {
  while (!rest_.empty() && is_space(rest_.front())) rest_.remove_prefix(1);
  if (rest_.empty()) return std::nullopt;
  size_t n = 0;
  while (n < rest_.size() && !is_space(rest_[n])) ++n;
  const std::string_view token = rest_.substr(0, n);
  rest_.remove_prefix(n);
  return token;
}

std::string_view first_token(std::string_view line) { return Tokens(line).next().value_or(""); }

namespace {

// Sign and magnitude of "[+-]digits"; none for anything else.
std::optional<std::pair<bool, uint64_t>> signed_magnitude(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
    negative = token.front() == '-';
    token.remove_prefix(1);
  }
  if (token.empty()) return std::nullopt;
  uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), magnitude);
  // The end test refuses trailing characters, as in "12a"; digits beyond 64 bits set the error
  // code. A second sign, as in "+-5", fails because an unsigned from_chars takes none.
  if (ec != std::errc{} || end != token.data() + token.size()) return std::nullopt;
  return std::pair{negative, magnitude};
}

}  // namespace

std::optional<uint32_t> parse_unsigned(std::string_view token) {
  const auto value = signed_magnitude(token);
  if (!value || value->second > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  // "-0" passes as 0, while "-1" is refused.
  if (value->first && value->second != 0) return std::nullopt;
  return static_cast<uint32_t>(value->second);
}

std::optional<int32_t> parse_int(std::string_view token) {
  const auto value = signed_magnitude(token);
  if (!value) return std::nullopt;
  const auto [negative, magnitude] = *value;
  // The negative side reaches one further: "-2147483648" passes, "2147483648" does not.
  if (negative ? magnitude > uint64_t{1} << 31 : magnitude > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
}

}  // namespace brevantis::formats::mol2
