/*
 * Plans and supports the files that a batch export writes. `output_paths` settles every record's
 * file name before returning any, so one bad or repeated name fails the whole call.
 * `file_extension` decides both whether a given name is accepted and whether a report is written
 * as CSV or JSON. The remaining helpers create directories and keep a leading "~" literal.
 * Failures come back as values in `std::expected`.
 */
#include "batch/export_files.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "formats/files/files.hpp"
#include "strings/utf8.hpp"

namespace brevantis::batch {
namespace {

// Trailing slashes are ignored, so "out/a.sdf/" gives "a.sdf"; a path made only of slashes gives
// an empty name.
std::string_view last_component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Folds only A to Z; every other byte, including those of UTF-8 sequences, must match exactly.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Unicode white space at either end of a given name.
std::string_view trim_unicode_space(std::string_view s) {
  auto space_at_start = [](std::string_view t) -> size_t {
    static constexpr std::string_view kMulti[] = {
        "\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
        "\u2007", "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};
    if (t.empty()) return 0;
    if (t[0] == ' ' || (t[0] >= '\t' && t[0] <= '\r')) return 1;
    for (auto m : kMulti) {
      // Returns the length of the whole sequence, so trimming never cuts a character in half; 0
      // ends the trimming loop.
      if (t.starts_with(m)) return m.size();
    }
    return 0;
  };
  auto space_at_end = [](std::string_view t) -> size_t {
    static constexpr std::string_view kMulti[] = {
        "\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
        "\u2007", "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};
    if (t.empty()) return 0;
    if (t.back() == ' ' || (t.back() >= '\t' && t.back() <= '\r')) return 1;
    for (auto m : kMulti) {
      if (t.ends_with(m)) return m.size();
    }
    return 0;
  };
  while (size_t n = space_at_start(s)) s.remove_prefix(n);
  while (size_t n = space_at_end(s)) s.remove_suffix(n);
  return s;
}

constexpr std::string_view kPathsOperation = "batch.output_paths";

}  // namespace

std::optional<std::string> file_extension(std::string_view path) {
  const std::string_view name = last_component(path);
  if (name.empty() || name == "/" || name == "." || name == ".." || !strings::is_valid_utf8(name)) {
    return std::nullopt;
  }
  const size_t dot = name.rfind('.');
  // "a.tar.gz" gives "gz", ".sdf" gives none because its only dot comes first, and "a." gives an
  // empty extension, which is not the same as none.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::string(name.substr(dot + 1));
}

std::string report_text(uint64_t written, uint64_t failed, bool csv) {
  if (csv) return "written,failed\n" + std::to_string(written) + "," + std::to_string(failed) + "\n";
  return "{\n  \"written\": " + std::to_string(written) + ",\n  \"failed\": " + std::to_string(failed) +
         "\n}\n";
}

std::expected<void, BatchValidationError> BatchExportReport::write_report(std::string_view path) const {
  const auto ext = file_extension(path);
  const bool csv = ext && ascii_iequal(*ext, "csv");
  // Without `literal_path`, a report path such as "~/r.csv" would be expanded by the file helper.
  auto written_file = formats::files::write_text_file(literal_path(path), report_text(written, failed, csv));
  if (!written_file) {
    std::string text = written_file.error().message();
    return std::unexpected(
        single_error("write error report", text, SharedError::of(BatchIoError(std::string(path), text))));
  }
  return {};
}

namespace sdf_export {

std::expected<std::vector<std::string>, BatchValidationError> output_paths(
    std::string_view directory, size_t count, std::string_view extension,
    const std::optional<FileNames>& names) {
  std::vector<std::string> paths;
  paths.reserve(count);
  std::set<std::string> seen;
  // An empty directory stays empty: adding a slash would turn relative names into paths under the
  // root.
  const std::string prefix =
      directory.empty() || directory.back() == '/' ? std::string(directory) : std::string(directory) + "/";
  for (size_t i = 0; i < count; ++i) {
    std::string name;
    // A list shorter than `count` is fine: records past its end, like those with an empty entry,
    // get the default name.
    if (names && i < names->size() && (*names)[i]) {
      const std::string_view given = trim_unicode_space(*(*names)[i]);
      // Reports the failure under this record's index, unlike `single_error`, which always uses 0.
      auto bad = [&](std::string message) {
        std::vector<BatchError> one;
        one.emplace_back(i, std::string(kPathsOperation), std::move(message), std::nullopt);
        return std::unexpected(validation_error_from_errors(std::move(one)));
      };
      // Must come first, since `front()` below needs at least one character.
      if (given.empty()) return bad("filename must not be empty");
      if (given.front() == '/') return bad("filename must be relative to the output directory");
      if (given.find('/') != std::string_view::npos || given == "." || given == "..") {
        return bad("filename must not include path separators or '..'");
      }
      const auto ext = file_extension(given);
      // With "sdf" expected, "a" becomes "a.sdf", "a.SDF" is kept as given, and "a.v2" is refused
      // rather than completed. ".sdf" counts as having no extension and becomes ".sdf.sdf".
      if (!ext) {
        name = std::string(given) + "." + std::string(extension);
      } else if (ascii_iequal(*ext, extension)) {
        name = std::string(given);
      } else {
        return bad("filename extension '." + *ext + "' does not match expected '." + std::string(extension) +
                   "'");
      }
    } else {
      name = "mol_" + std::to_string(i) + "." + std::string(extension);
    }
    // Compares final names, case included: "a" and "a.sdf" collide once completed, and a given
    // "mol_1.sdf" for record 0 collides with the default name of record 1.
    if (!seen.insert(name).second)
      return std::unexpected(single_error(kPathsOperation, "duplicate output filename"));
    paths.push_back(prefix + name);
  }
  return paths;
}

}  // namespace sdf_export

std::expected<void, std::string> create_directories(std::string_view directory) {
  // An empty directory means the current one, so there is nothing to create.
  if (directory.empty()) return {};
  // The system call takes a NUL-terminated path and would stop at the NUL, creating a different
  // directory from the one named.
  if (directory.find('\0') != std::string_view::npos)
    return std::unexpected("file name contained an unexpected NUL byte");
  std::error_code ec;
  // The `error_code` overload reports system failures without throwing, and a directory that
  // already exists is not an error.
  std::filesystem::create_directories(std::filesystem::path(std::string(directory)), ec);
  if (ec) return std::unexpected(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
  return {};
}

std::string literal_path(std::string_view path) {
  // "~/a" becomes "./~/a", the same file without a leading "~"; a name like "~bob" passes
  // unchanged.
  if (path == "~" || path.starts_with("~/")) return "./" + std::string(path);
  return std::string(path);
}

std::string parent_directory(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  // Keeps the root: "/a" gives "/", where the general case would give an empty string, which means
  // no directory part.
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

}  // namespace brevantis::batch
