#pragma once

// The pieces every V3000 reader shares: logical "M  V30 " lines with their
// continuations, the tokenizer of atom and bond lines, keyword splitting and
// the integer readers of counts and keyword values.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/mol_read/mol_read_errors.hpp"
#include "formats/mol_read/parsed_block.hpp"

namespace brevantis::formats::mol_read {

// One logical line: the text after "M  V30 " with continuation lines joined.
struct V3000Line {
  std::string text;
  size_t line = 0;  // 1-based number of the last physical line used
  // What `read_v3000_line_into` read: the block's own line where it has no
  // continuation, so that nearly every line is read without a copy, or else
  // the joined `text`. It lives as long as the block's lines and this value.
  std::string_view body;
};

// Reads the logical line that starts at `index` (0-based) and moves `index`
// past it. A line ending in "-" continues on the next one.
std::expected<V3000Line, MolReadError> read_v3000_line(std::span<const std::string_view> lines, size_t& index,
                                                       MolLineCursor& cursor);
// The same into `out.body`, with `out.text` the buffer of joined lines,
// reused from line to line.
std::expected<void, MolReadError> read_v3000_line_into(std::span<const std::string_view> lines, size_t& index,
                                                       MolLineCursor& cursor, V3000Line& out);

// Tokens separated by spaces and tabs; parentheses and double quotes keep
// their spaces inside one token. Quotes stay in the tokens (see `unquote`).
// `tokens` is cleared first, so one list can serve every line of a block.
void tokenize_v3000_line(std::string_view text, std::vector<std::string_view>& tokens);

// Whether the text stands in double quotes.
inline bool quoted_v3000(std::string_view text) {
  return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}
// A text in double quotes without them, each doubled quote inside read as
// one; any other text as it stands.
std::string unquote_v3000(std::string_view text);

// A COUNTS value: digits, spaces and "+" only.
std::expected<uint32_t, MolReadError> parse_v3000_count(std::string_view token, std::string_view field,
                                                        size_t line_number);

// KEY=VALUE with exactly one "=" outside quotes; the key upper-cased, the
// value unquoted.
std::optional<std::pair<std::string, std::string>> split_v3000_keyword(std::string_view token);

// A signed keyword value: digits, spaces, "+" and "-" only.
std::expected<int32_t, MolReadError> parse_v3000_int_value(std::string_view value, std::string_view field,
                                                           size_t line_number);

// The leading decimal digits of a token as an unsigned number; none, or more
// than 32 bits hold, gives 0. Inline: every atom and bond line reads its
// numbers with it.
inline uint32_t leading_digits(std::string_view token) {
  uint64_t value = 0;
  for (const char c : token) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > 0xFFFFFFFFu) return 0;
  }
  return static_cast<uint32_t>(value);
}

std::string ascii_upper(std::string_view text);
// Whether the text, its ASCII letters upper-cased, starts with `prefix`: the
// test of `ascii_upper(text).starts_with(prefix)` without building the copy,
// as every block line is matched against its keywords this way.
bool starts_with_upper(std::string_view text, std::string_view prefix);
std::string_view trim_white(std::string_view text);

}  // namespace brevantis::formats::mol_read
