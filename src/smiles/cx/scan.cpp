/*
 * Provides the low-level scanners for text, integers and dotted index pairs, and a line writer for
 * standard error. Each scanner moves the caller's position forward as it consumes input and
 * reports a failure with the byte offset where the bad token starts.
 */
#include <cstdio>
#include <mutex>

#include "smiles/cx/parse.hpp"

namespace brevantis::smiles::cx {

void write_stderr_line(std::string_view line) {
  // One locked call per line, so lines of concurrent parses never interleave.
  flockfile(stderr);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  funlockfile(stderr);
}

namespace scan {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Stops at a terminator without consuming it, or at the end of the text, which is no error here.
// Decoded characters are not compared with the terminators, so "&#59;" yields a semicolon inside a
// value that a plain semicolon would end.
std::expected<std::string, CxParseError> read_cx_text(std::string_view text, size_t& position,
                                                      std::string_view terminators) {
  std::string out;
  while (position < text.size()) {
    const char c = text[position];
    if (terminators.find(c) != std::string_view::npos) break;
    // Needs at least one character after "&#"; a bare "&#" at the very end is copied literally.
    if (c == '&' && position + 1 < text.size() && text[position + 1] == '#' && position + 3 <= text.size()) {
      const size_t amp = position;
      size_t p = position + 2;
      while (p < text.size() && is_digit(text[p])) ++p;
      if (p >= text.size() || text[p] != ';') {
        return std::unexpected(
            CxParseError{amp, "failure parsing CXSMILES extensions: quoted block not terminated with ';'"});
      }
      uint64_t value = 0;
      for (size_t k = amp + 2; k < p; ++k) {
        value = value * 10 + static_cast<uint64_t>(text[k] - '0');
        // Checking after each digit keeps the value far below the 64-bit limit, however long the
        // digit run is.
        if (value >= (uint64_t{1} << 31))
          return std::unexpected(CxParseError{amp, "invalid CX character code"});
      }
      // Codes above one byte are never written; they stand for nothing.
      if (p > amp + 2 && value <= 255) out.push_back(static_cast<char>(value));
      position = p + 1;
      continue;
    }
    out.push_back(c);
    ++position;
  }
  return out;
}

// Without a digit the position stays put; on overflow it is already past the digits, while the
// error still names their start.
std::expected<uint32_t, CxParseError> read_cx_uint(std::string_view text, size_t& position) {
  const size_t start = position;
  while (position < text.size() && is_digit(text[position])) ++position;
  if (position == start) return std::unexpected(CxParseError{start, "invalid CX integer"});
  uint64_t value = 0;
  for (size_t k = start; k < position; ++k) {
    value = value * 10 + static_cast<uint64_t>(text[k] - '0');
    if (value > UINT32_MAX) return std::unexpected(CxParseError{start, "invalid CX integer"});
  }
  return static_cast<uint32_t>(value);
}

// Reads "3.12" as the pair 3 and 12, not as a decimal number.
std::expected<std::pair<uint32_t, uint32_t>, CxParseError> read_cx_index_pair(std::string_view text,
                                                                              size_t& position) {
  auto first = read_cx_uint(text, position);
  if (!first) return std::unexpected(std::move(first).error());
  if (position >= text.size() || text[position] != '.')
    return std::unexpected(CxParseError{position, "expected '.', found CX syntax mismatch"});
  ++position;
  auto second = read_cx_uint(text, position);
  if (!second) return std::unexpected(std::move(second).error());
  return std::pair{*first, *second};
}

}  // namespace scan
}  // namespace brevantis::smiles::cx
