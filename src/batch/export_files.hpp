#pragma once

// What the batch exports share below the molecule layer: the rule that names
// each record's output file, the count-only report and its file, and the
// creation of output directories.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/error_mode.hpp"

namespace brevantis::batch {

// The counts of an export and its record failures in input order.
struct BatchExportReport {
  std::vector<BatchError> errors;
  uint64_t written = 0;
  uint64_t failed = 0;

  // The count-only report: CSV when the file name's extension is "csv" in
  // any letter case, else JSON. The path is taken literally.
  std::expected<void, BatchValidationError> write_report(std::string_view path) const;
};

// The extension of a path's last component: none for "/", ".", "..", a name
// without a "." past its first character, or a name that is not UTF-8; the
// text after the last "." otherwise (empty for a name ending in ".").
std::optional<std::string> file_extension(std::string_view path);

// The report's text for its counts.
std::string report_text(uint64_t written, uint64_t failed, bool csv);

using FileNames = std::vector<std::optional<std::string>>;

namespace sdf_export {
// One path per record in the directory: given names trimmed, checked and
// completed with the extension, "mol_{i}.{ext}" for the others; a bad name or
// two equal final names fail the call.
std::expected<std::vector<std::string>, BatchValidationError> output_paths(
    std::string_view directory, size_t count, std::string_view extension,
    const std::optional<FileNames>& names);
}  // namespace sdf_export

// A path the file helpers take as it stands: they expand a leading "~",
// which a literal (or already expanded) path must keep.
std::string literal_path(std::string_view path);

// Creates the directory and its missing parents; the OS text on failure.
std::expected<void, std::string> create_directories(std::string_view directory);
// The directory part of a path ("" when it has none).
std::string parent_directory(std::string_view path);

}  // namespace brevantis::batch
