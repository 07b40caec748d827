#pragma once

// Comparing a text with a lower-case ASCII word, ignoring the letter case of
// the text alone: the readers of "inf", "nan" and their kin. No locale is
// consulted, so a reader behaves the same whatever the process's locale.

#include <cstddef>
#include <string_view>

namespace brevantis::strings {

inline bool equals_ascii_lowercase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace brevantis::strings
