#pragma once

// One character of a SMILES text as an error names it: a Unicode scalar
// value held as its UTF-8 bytes, so that a non-ASCII letter is reported whole.

#include <string>
#include <string_view>

#include "diagnostics/debug.hpp"
#include "diagnostics/error.hpp"

namespace brevantis::smiles {

struct TokenChar {
  std::string utf8;

  // The character starting at `offset` of `text`; an invalid or truncated
  // UTF-8 sequence is reported as U+FFFD.
  static TokenChar at(std::string_view text, size_t offset);

  friend bool operator==(const TokenChar&, const TokenChar&) = default;
};

inline void display(std::string& out, const TokenChar& c) { out += c.utf8; }
void debug_fmt(DebugWriter& w, const TokenChar& c);
inline FieldValue to_field(const TokenChar& c) { return {c.utf8}; }

}  // namespace brevantis::smiles
