/*
 * Reads whole text files and builds the FileError values that failed calls return. Reading expands
 * the tilde, opens through open_path, which runs check_path first, and gathers bytes until end of
 * file. Expansion must come before opening, since open_path takes a leading "~" literally.
 */
#include "formats/files/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "diagnostics/system_io_error.hpp"

namespace brevantis::formats::files {
namespace {

std::mutex& environment_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

std::string shown_path(std::string_view path) {
  return path.empty() ? std::string("\"\"") : std::string(path);
}

FileFailure file_failure(FileError error, std::string_view path) {
  // An Io error already carries its shown path, which wins over `path`; other kinds take the
  // argument and have no system code.
  if (auto* io = std::get_if<FileError::Io>(&error.var)) {
    return {diagnostics::FilePath(std::move(io->path)),
            diagnostics::IoError(std::move(io->message), io->os_code)};
  }
  return {diagnostics::FilePath(shown_path(path)), diagnostics::IoError(error.message(), std::nullopt)};
}

FileError os_error(std::string_view path, int code) {
  return FileError::Io{shown_path(path), diagnostics::system_error_text(code), code};
}

FileError io_error(std::string_view path, std::string_view message) {
  return FileError::Io{shown_path(path), std::string(message), std::nullopt};
}

std::expected<void, FileError> check_path(std::string_view path) {
  if (path.empty()) return std::unexpected(os_error(path, ENOENT));
  if (path.find('\0') != std::string_view::npos) {
    return std::unexpected(io_error(path, "file name contained an unexpected NUL byte"));
  }
  return {};
}

std::expected<int, FileError> open_path(const std::string& path, int flags, mode_t mode) {
  if (auto checked = check_path(path); !checked) return std::unexpected(std::move(checked).error());
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(os_error(path, errno));
  return fd;
}

std::expected<std::string, FileError> expand_home_path(std::string_view path) {
  // Just a bare "~" or a leading "~/" is expanded; "~user/x" comes back unchanged.
  if (path != "~" && path.substr(0, 2) != "~/") return std::string(path);
  std::string home;
  {
    // The value is copied under the lock, as a later change to the environment may invalidate
    // getenv's pointer.
    std::lock_guard<std::mutex> guard(environment_lock());
    const char* value = std::getenv("HOME");
    if (value) home = value;
  }
  // A HOME that is set but empty fails like an unset one.
  if (home.empty())
    return std::unexpected(FileError::Parameter{"path", "cannot expand '~': HOME is not set"});
  if (path == "~") return home;
  std::string_view rest = path.substr(2);
  // "~//x" is HOME/x: the slashes after the tilde collapse into one.
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  // HOME "/" with "~/x" gives "/x", not "//x"; HOME "/home/u" gives "/home/u/x".
  if (home.back() != '/') home += '/';
  home += rest;
  return home;
}

std::expected<int, FileError> open_read_only(const std::string& path) { return open_path(path, O_RDONLY); }

std::expected<std::string, FileError> read_text_file(std::string_view path) {
  auto expanded = expand_home_path(path);
  if (!expanded) return std::unexpected(std::move(expanded).error());
  const std::string& p = *expanded;
  auto fd = open_path(p, O_RDONLY);
  if (!fd) return std::unexpected(std::move(fd).error());
  std::string text;
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(*fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno.
      const int code = errno;
      ::close(*fd);
      return std::unexpected(os_error(p, code));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  ::close(*fd);
  // Checked on the joined text, since a multi-byte character may be split between two reads.
  if (!is_valid_utf8(text)) return std::unexpected(io_error(p, kNotUtf8));
  return text;
}

}  // namespace brevantis::formats::files
