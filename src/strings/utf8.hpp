#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "strings/utf8_errors.hpp"

namespace brevantis::strings {

bool is_valid_utf8(std::string_view text);
// The length of the text's longest prefix that is valid UTF-8.
size_t utf8_valid_up_to(std::string_view text);
// The length of the text's leading run of ASCII bytes, read eight at a time:
// the bytes UTF-8 checking can pass over without decoding.
size_t ascii_prefix_length(std::string_view text);
// Where the bytes stop being UTF-8 (none when they are valid): the bytes, the
// valid prefix and the length of the bad sequence, none when the text ends
// inside a sequence.
std::optional<FromUtf8Error> utf8_error(std::string_view bytes);
// Where the held bytes stop being UTF-8, without the bytes.
Utf8Error utf8_error_position(const FromUtf8Error& e);
void utf8_message(std::string& out, const Utf8Error& e);
void from_utf8_message(std::string& out, const FromUtf8Error& e);
void from_utf8_debug(DebugWriter& w, const FromUtf8Error& e);

}  // namespace brevantis::strings
