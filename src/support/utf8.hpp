#pragma once

#include <cstddef>
#include <string_view>

namespace brevantis::support {

bool is_valid_utf8(std::string_view text);
// The length of the text's longest prefix that is valid UTF-8.
size_t utf8_valid_up_to(std::string_view text);
// The length of the text's leading run of ASCII bytes, read eight at a time:
// the bytes UTF-8 checking can pass over without decoding.
size_t ascii_prefix_length(std::string_view text);

}  // namespace brevantis::support
