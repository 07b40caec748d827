#pragma once

// Lines, tokens and integers of Mol2 text.

#include <cstdint>
#include <optional>
#include <string_view>

namespace brevantis::formats::mol2 {

// The line at `cursor` without its line feed and one carriage return before
// it; the cursor moves past the line feed. A last line without a line feed
// is a line like any other.
std::string_view next_line(std::string_view text, size_t& cursor);

bool is_space(char c);
std::string_view trim(std::string_view s);
std::string_view trim_end(std::string_view s);
std::string_view first_token(std::string_view line);

// The white-space separated tokens of one line.
class Tokens {
 public:
  explicit Tokens(std::string_view line) : rest_(line) {}
  std::optional<std::string_view> next();

 private:
  std::string_view rest_;
};

// An optional sign and digits of a magnitude up to 4294967295. A minus sign
// before a non-zero magnitude is refused rather than wrapped.
std::optional<uint32_t> parse_unsigned(std::string_view token);
// An optional sign and digits, within signed 32 bits.
std::optional<int32_t> parse_int(std::string_view token);

}  // namespace brevantis::formats::mol2
