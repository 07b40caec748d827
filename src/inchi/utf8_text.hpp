#pragma once

// The standard text of the first UTF-8 fault in a byte string.

#include <optional>
#include <string>
#include <string_view>

namespace brevantis::inchi {

// "invalid utf-8 sequence of {} bytes from index {}" or "incomplete utf-8
// byte sequence from index {}"; nothing for valid UTF-8.
std::optional<std::string> utf8_error_text(std::string_view bytes);

// The bytes as text, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace brevantis::inchi
