#include "inchi/utf8_text.hpp"

#include <fmt/format.h>

#include <cstdint>

namespace brevantis::inchi {

namespace {

struct Step {
  size_t valid = 0;    // length of a valid sequence at the position, or 0
  size_t invalid = 0;  // bytes of the faulty prefix (0 with `incomplete`)
  bool incomplete = false;
};

Step step_at(std::string_view s, size_t i) {
  const auto b = static_cast<uint8_t>(s[i]);
  if (b < 0x80) return {1, 0, false};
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
    return {0, 1, false};
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return {0, 0, true};
    const auto c = static_cast<uint8_t>(s[i + k]);
    const uint8_t l = k == 1 ? lo : 0x80;
    const uint8_t h = k == 1 ? hi : 0xBF;
    if (c < l || c > h) return {0, k, false};
  }
  return {need + 1, 0, false};
}

}  // namespace

std::optional<std::string> utf8_error_text(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const Step st = step_at(bytes, i);
    if (st.valid != 0) {
      i += st.valid;
      continue;
    }
    if (st.incomplete) return fmt::format("incomplete utf-8 byte sequence from index {}", i);
    return fmt::format("invalid utf-8 sequence of {} bytes from index {}", st.invalid, i);
  }
  return std::nullopt;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const Step st = step_at(bytes, i);
    if (st.valid != 0) {
      out.append(bytes.substr(i, st.valid));
      i += st.valid;
      continue;
    }
    out.append("\xEF\xBF\xBD");
    i += st.incomplete ? bytes.size() - i : st.invalid;
  }
  return out;
}

}  // namespace brevantis::inchi
