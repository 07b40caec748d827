/*
 * Checks UTF-8 by decoding: after the leading ASCII run, each lead byte gives a length, the
 * continuation bytes fill in the code point, and its range is tested last. A failure at any stage
 * returns the index of the lead byte, so a bad or cut-off sequence is never partly counted.
 */
#include "support/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace brevantis::support {

size_t ascii_prefix_length(std::string_view text) {
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (word & kHighBits) break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

size_t utf8_valid_up_to(std::string_view text) {
  size_t i = ascii_prefix_length(text);
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return i;
    }
    if (i + len > n) return i;
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Smallest code point allowed per length, indexed by len. C0 80 decodes to 0, below 0x80, and
    // is refused as overlong; ED A0 80 decodes to 0xD800 and is refused as a surrogate.
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
    i += len;
  }
  return n;
}

bool is_valid_utf8(std::string_view text) { return utf8_valid_up_to(text) == text.size(); }

}  // namespace brevantis::support
