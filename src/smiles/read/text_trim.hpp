#pragma once

#include <cstddef>
#include <string_view>

namespace brevantis::smiles {

namespace detail {
// The general trim below, read character by character from either end.
std::string_view trim_unicode_whitespace_full(std::string_view text);
}  // namespace detail

// `text` without Unicode white space (the White_Space property) at either
// end. Bytes that are not valid UTF-8 are not white space. Inline: a text
// that starts and ends with a printable ASCII byte, nearly every one, has
// nothing to trim.
inline std::string_view trim_unicode_whitespace(std::string_view text) {
  const auto printable = [](char c) { return static_cast<unsigned char>(c) - 0x21u < 0x5Fu; };
  if (!text.empty() && printable(text.front()) && printable(text.back())) return text;
  return detail::trim_unicode_whitespace_full(text);
}

}  // namespace brevantis::smiles
