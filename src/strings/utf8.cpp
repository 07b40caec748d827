#include "strings/utf8.hpp"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace brevantis::strings {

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
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
    i += len;
  }
  return n;
}

bool is_valid_utf8(std::string_view text) { return utf8_valid_up_to(text) == text.size(); }

namespace {

FromUtf8Error failure(std::string_view bytes, size_t valid_up_to, std::optional<size_t> error_len) {
  return FromUtf8Error(std::vector<uint8_t>(bytes.begin(), bytes.end()), valid_up_to, error_len);
}

}  // namespace

std::optional<FromUtf8Error> utf8_error(std::string_view bytes) {
  size_t i = ascii_prefix_length(bytes);
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return failure(bytes, i, size_t{1});
    }
    for (size_t k = 1; k <= need; ++k) {
      if (i + k >= bytes.size()) return failure(bytes, i, std::nullopt);
      const auto d = static_cast<unsigned char>(bytes[i + k]);
      const unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
      if (d < min || d > max) return failure(bytes, i, k);
    }
    i += need + 1;
  }
  return std::nullopt;
}

Utf8Error utf8_error_position(const FromUtf8Error& e) { return Utf8Error{e.valid_up_to, e.error_len}; }

void utf8_message(std::string& out, const Utf8Error& e) {
  if (e.error_len) {
    out += "invalid utf-8 sequence of " + std::to_string(*e.error_len) + " bytes from index " +
           std::to_string(e.valid_up_to);
  } else {
    out += "incomplete utf-8 byte sequence from index " + std::to_string(e.valid_up_to);
  }
}

void from_utf8_message(std::string& out, const FromUtf8Error& e) {
  utf8_message(out, utf8_error_position(e));
}

void from_utf8_debug(DebugWriter& w, const FromUtf8Error& e) {
  debug_record(w, "FromUtf8Error", "bytes", e.bytes, "error", utf8_error_position(e));
}

}  // namespace brevantis::strings
