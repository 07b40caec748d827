#pragma once

// The file helpers every molecule file reader and writer goes through:
// "~" expansion, whole-file reading as UTF-8 text, and whole-file writing
// that never leaves a truncated file behind.

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "diagnostics/file_path.hpp"
#include "diagnostics/io_errors.hpp"
#include "formats/files/file_errors.hpp"
#include "strings/utf8.hpp"

namespace brevantis::formats::files {

// "~" and "~/..." become HOME and HOME/...; every other path is unchanged.
std::expected<std::string, FileError> expand_home_path(std::string_view path);

std::expected<std::string, FileError> read_text_file(std::string_view path);

// A read-only descriptor of an already expanded path; the caller closes it.
std::expected<int, FileError> open_read_only(const std::string& path);

// Writes `bytes` to `path` so that a failed write keeps any file already
// there: a regular file (or none) is replaced by a complete temporary file
// renamed over it, which takes the old file's permission bits and, where the
// process may set it, its owner. A symbolic link is followed, so the link
// stays and the file it names is replaced. A target that exists and is not a
// regular file (a device, a FIFO) is written in place, never replaced. The
// rename gives the path a new file, so other hard links to the old one keep
// its old content.
std::expected<void, FileError> write_text_file(std::string_view path, std::string_view bytes);

// A path as errors name it. An empty path would leave nothing before the
// message's colon, so it is shown quoted: "".
std::string shown_path(std::string_view path);

// A failed file call as the writers' own errors hold it: the path with its
// bytes kept, and the system's text and code (none where the system gave no
// code) as the I/O error behind it.
struct FileFailure {
  diagnostics::FilePath path;
  diagnostics::IoError source;
};
FileFailure file_failure(FileError error, std::string_view path);

// The error of a failed system call on `path`: the system's text and code.
// Both name the path as `shown_path` shows it.
FileError os_error(std::string_view path, int code);
FileError io_error(std::string_view path, std::string_view message);
// What no file name can be, refused before the system is asked: the empty
// path, which names no file (the system's "not found"), and a NUL inside a
// path, which is handed to the system as a C string.
std::expected<void, FileError> check_path(std::string_view path);
// `open` of an already expanded path, retried on EINTR, close-on-exec.
std::expected<int, FileError> open_path(const std::string& path, int flags, mode_t mode = 0);

// The I/O error text of content that is not UTF-8.
inline constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

using strings::ascii_prefix_length;
using strings::is_valid_utf8;

}  // namespace brevantis::formats::files
