/*
 * Decodes the one UTF-8 character at a byte offset so that an error can quote it whole, with
 * U+FFFD standing in for a malformed sequence, and writes it escaped between single quotes.
 */
#include "smiles/token_char.hpp"

#include <cstdint>

namespace brevantis::smiles {

TokenChar TokenChar::at(std::string_view text, size_t offset) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(offset);
  size_t len = 0;
  uint32_t min = 0;
  if (lead < 0x80) {
    return TokenChar{std::string(1, static_cast<char>(lead))};
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4, min = 0x10000;
  }
  if (len != 0 && offset + len <= text.size()) {
    // Keeps the lead byte's payload bits: for two bytes the mask is 0x1F, so 0xC3 gives 3 and a
    // following 0xA9 makes 0xE9.
    uint32_t cp = lead & (0x7F >> len);
    bool ok = true;
    for (size_t i = 1; i < len && ok; ++i) {
      ok = (byte(offset + i) & 0xC0) == 0x80;
      cp = (cp << 6) | (byte(offset + i) & 0x3F);
    }
    if (ok && cp >= min && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) {
      return TokenChar{std::string(text.substr(offset, len))};
    }
  }
  return TokenChar{"\xEF\xBF\xBD"};
}

void debug_fmt(DebugWriter& w, const TokenChar& c) {
  w.write('\'');
  escape_debug(w.out(), c.utf8, '\'');
  w.write('\'');
}

}  // namespace brevantis::smiles
