/*
 * Turns the physical lines of a V3000 block into logical ones and cuts those into tokens, keywords
 * and integers. The line reader checks the prefix, joins continuations and advances the caller's
 * index. The tokenizer then lends out views into the text it is given, so tokens have to be used
 * before the line buffer behind them is filled again. Splitting a keyword token copies its key and
 * value into strings of their own. The number readers report failures with the field name and line
 * number they are handed.
 */
#include "formats/mol_read/v3000_lines.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "diagnostics/try.hpp"
#include "formats/mol_read/fields.hpp"

namespace brevantis::formats::mol_read {
namespace {

constexpr std::string_view kPrefix = "M  V30 ";


MolReadError not_v3000(size_t line_number) {
  return parse_error(fmt::format("Line {} does not start with 'M  V30 '\n", line_number));
}

// The number readers look at the part before a NUL, while their errors quote the whole token.
std::string_view cut_at_nul(std::string_view text) {
  const size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

}  // namespace

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Folding covers the text and not the prefix, so a prefix with a lower-case letter in it matches
// nothing.
bool starts_with_upper(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::string_view trim_white(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::expected<void, MolReadError> read_v3000_line_into(std::span<const std::string_view> lines, size_t& index,
                                                       MolLineCursor& cursor, V3000Line& out) {
  const size_t n = lines.size();
  out.text.clear();
  // The position passed on is 1-based and capped at the line count: with 10 lines, index 4 gives 5
  // and index 10 still gives 10.
  cursor.raise(std::min(index + 1, n));
  if (index >= n) {
    cursor.at_end = true;
    return std::unexpected(not_v3000(index + 1));
  }
  const size_t first = index + 1;
  while (true) {
    const size_t number = index + 1;
    const std::string_view line = without_cr(lines[index]);
    ++index;
    // Continuation lines have to pass this test too. On failure `index` has already moved past the
    // offending line.
    if (!line.starts_with(kPrefix)) return std::unexpected(not_v3000(number));
    std::string_view body = line.substr(kPrefix.size());
    if (!body.ends_with('-')) {
      out.line = number;
      // A record that ends on its first physical line can be lent out as a view; a longer one
      // needs the joined buffer.
      if (number == first) {
        out.body = body;
      } else {
        out.text += body;
        out.body = out.text;
      }
      return {};
    }
    // The hyphen goes and the pieces meet with nothing between them: "1 C 0-" followed by ".5 0 0"
    // reads as "1 C 0.5 0 0".
    body.remove_suffix(1);
    out.text += body;
    cursor.raise(std::min(index + 1, n));
    if (index >= n) {
      // A hyphen on the last line asks for a continuation that does not exist, so the error names
      // the number after the last line.
      cursor.at_end = true;
      return std::unexpected(not_v3000(n + 1));
    }
  }
}

std::expected<V3000Line, MolReadError> read_v3000_line(std::span<const std::string_view> lines, size_t& index,
                                                       MolLineCursor& cursor) {
  V3000Line out;
  BV_TRY(read_v3000_line_into(lines, index, cursor, out));
  // A line returned by value must not keep a view into its own string, since moving a short string
  // can relocate its characters. An unjoined line is therefore copied into `text`, a joined one is
  // there already, and `body` is cleared.
  if (out.body.data() != out.text.data()) out.text = out.body;
  out.body = {};
  return out;
}

namespace {

bool is_token_separator(char c) { return c == ' ' || c == '\t'; }

// Bytes that neither end a token nor open or close a quote or a group: a
// token runs over them whatever its depth, so they need none of the tests.
constexpr std::array<bool, 256> kBytesWithinAnyToken = [] {
  std::array<bool, 256> within_token{};
  within_token.fill(true);
  for (const unsigned char c : {' ', '\t', '"', '(', ')'}) within_token[c] = false;
  return within_token;
}();

// The position of the quote that closes the one at `open`, a doubled quote
// inside standing for one; the text's size when none closes it.
size_t closing_quote(std::string_view text, size_t open) {
  size_t i = open + 1;
  while (i < text.size()) {
    if (text[i] != '"') {
      ++i;
    } else if (i + 1 < text.size() && text[i + 1] == '"') {
      i += 2;
    } else {
      return i;
    }
  }
  return text.size();
}

}  // namespace

// `CFG=1 ENDPTS=(2 1 2) X="a b"` gives three tokens. An unclosed quote or parenthesis makes the
// last token run to the end of the text, without an error.
void tokenize_v3000_line(std::string_view text, std::vector<std::string_view>& tokens) {
  tokens.clear();
  const size_t n = text.size();
  size_t i = 0;
  while (true) {
    while (i < n && is_token_separator(text[i])) ++i;
    if (i == n) return;
    // A token runs to the next separator outside parentheses and quotes; a
    // quote opens only outside parentheses.
    const size_t start = i;
    size_t depth = 0;
    while (i < n) {
      const char c = text[i];
      // The cast matters because a plain char may be negative for bytes above 127 and would index
      // outside the table.
      if (kBytesWithinAnyToken[static_cast<unsigned char>(c)]) {
        ++i;
        continue;
      }
      if (is_token_separator(c)) {
        if (depth == 0) break;
      } else if (c == '"' && depth == 0) {
        // The jump lands on the closing quote and the increment below steps over it. With no
        // closing quote it lands on the end, where that increment would go too far, hence the
        // break.
        i = closing_quote(text, i);
        if (i == n) break;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && depth > 0) {
        // A stray ")" at depth 0 does not get here and counts as an ordinary byte, so the unsigned
        // depth cannot wrap.
        --depth;
      }
      ++i;
    }
    tokens.push_back(text.substr(start, i - start));
  }
}

std::string unquote_v3000(std::string_view text) {
  if (!quoted_v3000(text)) return std::string(text);
  std::string out;
  const std::string_view inner = text.substr(1, text.size() - 2);
  out.reserve(inner.size());
  for (size_t i = 0; i < inner.size(); ++i) {
    out += inner[i];
    if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
  }
  return out;
}

// Spaces on both sides and one "+" before the digits are accepted, and a blank token gives 0. "12
// 3" fails because only spaces may follow the digits, and "-1" fails on its sign.
std::expected<uint32_t, MolReadError> parse_v3000_count(std::string_view token, std::string_view field,
                                                        size_t line_number) {
  const std::string_view text = cut_at_nul(token);
  auto fail = [&] { return std::unexpected(MolReadError::Field{std::string(field), line_number, std::string(token)}); };
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && text[i] == '+') ++i;
  uint64_t value = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    if (value > std::numeric_limits<uint32_t>::max()) return fail();
  }
  for (; i < text.size(); ++i) {
    if (text[i] != ' ') return fail();
  }
  return static_cast<uint32_t>(value);
}

// `A=b=c` gives nothing, `A="b=c"` gives A with the value b=c, and `A=` gives A with an empty
// value.
std::optional<std::pair<std::string, std::string>> split_v3000_keyword(std::string_view token) {
  const size_t eq = token.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const std::string_view value = token.substr(eq + 1);
  // An "=" inside a quoted value belongs to the value.
  if (!quoted_v3000(value) && value.find('=') != std::string_view::npos) return std::nullopt;
  return std::pair{ascii_upper(token.substr(0, eq)), unquote_v3000(value)};
}

std::expected<int32_t, MolReadError> parse_v3000_int_value(std::string_view value, std::string_view field,
                                                           size_t line_number) {
  const std::string_view text = cut_at_nul(value);
  auto fail = [&] { return std::unexpected(MolReadError::Field{std::string(field), line_number, std::string(value)}); };
  // This test covers the whole text, but the number ends at the first byte that is no digit: "12
  // 7" gives 12 and a blank value 0, while "12a" fails.
  for (char c : text) {
    if (!is_digit(c) && c != ' ' && c != '+' && c != '-') return fail();
  }
  size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t magnitude = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    // One more than the positive limit is let through because -2147483648 is a valid result; the
    // same digits without the minus are rejected once the sign is applied.
    if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1) return fail();
  }
  const int64_t signed_value = negative ? -magnitude : magnitude;
  if (signed_value > std::numeric_limits<int32_t>::max()) return fail();
  return static_cast<int32_t>(signed_value);
}

}  // namespace brevantis::formats::mol_read
