/*
 * Strips Unicode white space from both ends of a UTF-8 text by decoding one character at a time.
 * The trim first moves the start forward, then the end backward, and stops at the first character
 * that is not white space. The backward step finds where a character starts and hands it to the
 * forward decoder, so both ends share one test.
 */
#include "smiles/read/text_trim.hpp"

#include <cstdint>

namespace brevantis::smiles {
namespace {

bool is_white_space(uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

uint8_t byte_at(std::string_view s, size_t i) { return static_cast<uint8_t>(s[i]); }

// Length of the white-space character starting at `i`, or 0.
size_t white_space_at(std::string_view s, size_t i) {
  const uint8_t b = byte_at(s, i);
  if (b < 0x80) return is_white_space(b) ? 1 : 0;
  // A two-byte sequence led by C2 covers U+0080 to U+00BF: C2 A0 gives 0x80 | 0x20 = 0xA0, the
  // no-break space.
  if (b == 0xC2 && i + 1 < s.size()) {
    return is_white_space(0x80u | (byte_at(s, i + 1) & 0x3F)) && (byte_at(s, i + 1) & 0xC0) == 0x80 ? 2 : 0;
  }
  if ((b == 0xE1 || b == 0xE2 || b == 0xE3) && i + 2 < s.size()) {
    const uint8_t b1 = byte_at(s, i + 1);
    const uint8_t b2 = byte_at(s, i + 2);
    if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return 0;
    // For E3 80 80 this gives 3 << 12 = 0x3000, the ideographic space.
    const uint32_t cp = ((b & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
    return is_white_space(cp) ? 3 : 0;
  }
  return 0;
}

// Length of the white-space character ending just before `end`, or 0.
size_t white_space_before(std::string_view s, size_t end) {
  // Needs end >= 1, which the caller's loop condition ensures.
  if (byte_at(s, end - 1) < 0x80) return is_white_space(byte_at(s, end - 1)) ? 1 : 0;
  for (size_t len = 2; len <= 3 && len <= end; ++len) {
    const size_t start = end - len;
    // A continuation byte cannot start a character, so the search steps back one more byte.
    if ((byte_at(s, start) & 0xC0) == 0x80) continue;
    return white_space_at(s, start) == len ? len : 0;
  }
  return 0;
}

}  // namespace

namespace detail {

std::string_view trim_unicode_whitespace_full(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end) {
    const size_t len = white_space_at(text, begin);
    if (len == 0 || begin + len > end) break;
    begin += len;
  }
  while (end > begin) {
    const size_t len = white_space_before(text, end);
    if (len == 0 || end - len < begin) break;
    end -= len;
  }
  return text.substr(begin, end - begin);
}

}  // namespace detail

}  // namespace brevantis::smiles
