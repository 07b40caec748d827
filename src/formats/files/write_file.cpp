#include "formats/files/files.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace brevantis::formats::files {
namespace {

// As many links as the kernel itself follows before it gives up (ELOOP).
constexpr int kMaxLinkHops = 40;
// Room for "." + prefix + ".xxxxxxxxxxxxxxxx.tmp" within a 255-byte name.
constexpr size_t kTemporaryPrefixBytes = 200;

std::string_view directory_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string_view base_name_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The file a path names after its symbolic links: a relative link is read
// from the link's own directory; a dangling one gives the path where the
// file it names would be created. `reported` is the caller's path, which
// the errors name.
std::expected<std::string, FileError> follow_links(std::string path, std::string_view reported) {
  for (int hop = 0;; ++hop) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return path;
      return std::unexpected(os_error(reported, errno));
    }
    if (!S_ISLNK(st.st_mode)) return path;
    if (hop == kMaxLinkHops) return std::unexpected(os_error(reported, ELOOP));
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 256), '\0');
    while (true) {
      const ssize_t got = ::readlink(path.c_str(), link.data(), link.size());
      if (got < 0) return std::unexpected(os_error(reported, errno));
      // A link that grew since lstat fills the buffer: read it again, larger.
      if (static_cast<size_t>(got) < link.size()) {
        link.resize(static_cast<size_t>(got));
        break;
      }
      link.resize(link.size() * 2);
    }
    if (link.empty()) return std::unexpected(os_error(reported, ENOENT));
    if (link.front() != '/' && path.find('/') != std::string::npos) {
      link = std::string(directory_of(path)) + "/" + link;
    }
    path = std::move(link);
  }
}

std::expected<void, FileError> write_all(int fd, std::string_view bytes, std::string_view reported) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(reported, errno));
    }
    if (wrote == 0) return std::unexpected(io_error(reported, "failed to write whole buffer"));
    done += static_cast<size_t>(wrote);
  }
  return {};
}

std::expected<void, FileError> close_checked(int fd, std::string_view reported) {
  // After a failed close the descriptor is gone on Linux: no retry.
  if (::close(fd) != 0) return std::unexpected(os_error(reported, errno));
  return {};
}

// A device, a FIFO or a socket is the thing itself: it is opened and
// written, never created, truncated or replaced.
std::expected<void, FileError> write_in_place(const std::string& path, std::string_view bytes,
                                              std::string_view reported) {
  auto fd = open_path(path, O_WRONLY | O_NOCTTY);
  if (!fd) {
    FileError error = std::move(fd).error();
    if (auto* io = std::get_if<FileError::Io>(&error.var)) io->path = shown_path(reported);
    return std::unexpected(std::move(error));
  }
  if (auto wrote = write_all(*fd, bytes, reported); !wrote) {
    ::close(*fd);
    return wrote;
  }
  return close_checked(*fd, reported);
}

// Names differ per call within the process and per process; O_EXCL settles
// any remaining clash, which only costs another try.
std::string temporary_name(std::string_view directory, std::string_view base) {
  static std::atomic<uint64_t> calls{0};
  const uint64_t tick = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  uint64_t mixed = (static_cast<uint64_t>(::getpid()) << 40) ^ (calls.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  mixed ^= tick;
  mixed ^= mixed >> 29;
  size_t cut = std::min(base.size(), kTemporaryPrefixBytes);
  // Never split a UTF-8 sequence of the name.
  while (cut > 0 && cut < base.size() && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
  return fmt::format("{}/.{}.{:016x}.tmp", directory, base.substr(0, cut), mixed);
}

// Creates the temporary file in `directory`. A new file gets 0666 under the
// umask, applied by the kernel at creation (reading the umask would mean
// setting it, which races with other threads); one that replaces a file is
// private until it takes that file's owner and bits.
std::expected<std::pair<int, std::string>, FileError> create_temporary(std::string_view directory,
                                                                       std::string_view base, bool replacing,
                                                                       std::string_view reported) {
  const mode_t mode = replacing ? 0600 : 0666;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temporary_name(directory, base);
    int fd;
    do {
      fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return std::pair{fd, std::move(name)};
    if (errno != EEXIST) return std::unexpected(os_error(reported, errno));
  }
  return std::unexpected(os_error(reported, EEXIST));
}

// The owner first: a change of owner clears the set-id bits that the mode
// then restores. An owner the process may not give stays as created, and
// then the matching set-id bit is not carried over to a file it now owns.
std::expected<void, FileError> take_attributes(int fd, const struct stat& old, std::string_view reported) {
  mode_t mode = old.st_mode & 07777;
  if (::fchown(fd, old.st_uid, static_cast<gid_t>(-1)) != 0) mode &= ~static_cast<mode_t>(S_ISUID);
  if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) mode &= ~static_cast<mode_t>(S_ISGID);
  if (::fchmod(fd, mode) != 0) return std::unexpected(os_error(reported, errno));
  return {};
}

std::expected<void, FileError> replace_atomically(const std::string& path, std::string_view bytes,
                                                  const std::optional<struct stat>& old,
                                                  std::string_view reported) {
  auto created = create_temporary(directory_of(path), base_name_of(path), old.has_value(), reported);
  if (!created) return std::unexpected(std::move(created).error());
  const auto& [fd, temporary] = *created;
  auto written = write_all(fd, bytes, reported);
  if (written && old) written = take_attributes(fd, *old, reported);
  if (!written) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return written;
  }
  if (auto closed = close_checked(fd, reported); !closed) {
    ::unlink(temporary.c_str());
    return closed;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int code = errno;
    ::unlink(temporary.c_str());
    return std::unexpected(os_error(reported, code));
  }
  return {};
}

}  // namespace

std::expected<void, FileError> write_text_file(std::string_view path, std::string_view bytes) {
  auto expanded = expand_home_path(path);
  if (!expanded) return std::unexpected(std::move(expanded).error());
  const std::string& given = *expanded;
  if (auto checked = check_path(given); !checked) return std::unexpected(std::move(checked).error());
  auto target = follow_links(given, given);
  if (!target) return std::unexpected(std::move(target).error());
  struct stat st;
  std::optional<struct stat> existing;
  if (::stat(target->c_str(), &st) == 0) {
    existing = st;
  } else if (errno != ENOENT) {
    return std::unexpected(os_error(given, errno));
  }
  if (existing && !S_ISREG(existing->st_mode)) return write_in_place(*target, bytes, given);
  return replace_atomically(*target, bytes, existing, given);
}

}  // namespace brevantis::formats::files
