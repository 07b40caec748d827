#pragma once

// Value readers over one logical V3000 line, in the manner of a text stream:
// a read that finds no value leaves the cursor failed, and every later read
// on it fails too.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/mol_read/mol_read_errors.hpp"

namespace brevantis::formats::mol_read {

struct V3000Cursor {
  std::string_view text;
  size_t position = 0;
  bool failed = false;

  bool at_end() const { return position >= text.size(); }
  // The next byte, or NUL at the end.
  char peek() const { return at_end() ? '\0' : text[position]; }
  void skip_white();
};

// Each returns whether a read was attempted (false on a failed cursor, which
// keeps `value`).
bool read_v3000_unsigned(V3000Cursor& cursor, uint32_t& value);
bool read_v3000_real(V3000Cursor& cursor, double& value);

std::optional<std::string_view> read_v3000_word(V3000Cursor& cursor);
// A double-quoted text with doubled quotes inside, or a bare word.
std::string read_v3000_text(V3000Cursor& cursor);

// "(" count values ")"; the count may not exceed `max_count`.
std::expected<std::vector<int32_t>, MolReadError> read_v3000_int_array(V3000Cursor& cursor, uint64_t max_count);
// The same with reals, at most 9 of them.
std::expected<std::vector<double>, MolReadError> read_v3000_real_array(V3000Cursor& cursor);

}  // namespace brevantis::formats::mol_read
