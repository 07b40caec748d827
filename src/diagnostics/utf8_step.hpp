#pragma once

// One step of reading UTF-8: what the bytes at a position hold. Every reader
// of outside text and every escaper judges well-formedness by this one rule
// (no overlong forms, no surrogates, nothing past U+10FFFF).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brevantis::diagnostics {

struct Utf8Step {
  size_t valid = 0;      // length of the well-formed sequence there, or 0
  size_t invalid = 0;    // bytes of the faulty start (0 when `incomplete`)
  bool incomplete = false;  // a sequence cut short by the end of the bytes
  char32_t code_point = 0;  // the sequence's code point, or the first byte's value
};

inline Utf8Step utf8_step(std::string_view s, size_t i) {
  const auto b = static_cast<uint8_t>(s[i]);
  if (b < 0x80) return {1, 0, false, b};
  size_t need = 0;
  uint8_t lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return {0, 1, false, b};
  }
  char32_t cp = b & (0x3F >> need);
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return {0, 0, true, b};
    const auto c = static_cast<uint8_t>(s[i + k]);
    if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return {0, k, false, b};
    cp = (cp << 6) | (c & 0x3F);
  }
  return {need + 1, 0, false, cp};
}

}  // namespace brevantis::diagnostics
