#pragma once

// The file helpers every molecule file reader and writer goes through:
// "~" expansion, whole-file reading as UTF-8 text, and whole-file writing
// that never leaves a truncated file behind.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "formats/files/file_errors.hpp"
#include "support/utf8.hpp"

namespace brevantis::formats::files {

// "~" and "~/..." become HOME and HOME/...; every other path is unchanged.
std::expected<std::string, FileError> expand_home_path(std::string_view path);

std::expected<std::string, FileError> read_text_file(std::string_view path);

// A read-only descriptor of an already expanded path; the caller closes it.
std::expected<int, FileError> open_read_only(const std::string& path);

// Writes `bytes` to a temporary file beside `path`, then renames it into
// place, so a failed write keeps any file already there.
std::expected<void, FileError> write_text_file(std::string_view path, std::string_view bytes);

// The I/O error text of content that is not UTF-8.
inline constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

using support::ascii_prefix_length;
using support::is_valid_utf8;

}  // namespace brevantis::formats::files
