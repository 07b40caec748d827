#pragma once

// The index of an SDF file for random access: one row per record (title,
// byte and line extent), built in one forward pass without parsing; a record
// is read again from the file, by its byte range, when it is asked for.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/files/file_errors.hpp"
#include "formats/mol_read/parsed_record.hpp"
#include "formats/mol_read/mol_read_errors.hpp"
#include "formats/mol_read/read_params.hpp"

namespace brevantis::formats::sdf {

struct SdfRecordMetadata {
  // The first line without its terminator, absent when empty; not trimmed.
  std::optional<std::string> title;
  uint64_t index = 0;
  uint64_t byte_offset = 0;
  uint64_t byte_len = 0;
  uint64_t line_offset = 0;
  uint64_t line_count = 0;

  bool operator==(const SdfRecordMetadata&) const = default;
};

// What identifies the file's content as it was indexed; a record read finds
// a changed file by it instead of cutting records at stale offsets.
struct FileStamp {
  uint64_t size = 0;
  int64_t mtime_sec = 0;
  int64_t mtime_nsec = 0;

  bool operator==(const FileStamp&) const = default;
};

struct SdfDatasetIndex {
  std::string path;  // "~" expanded
  std::vector<SdfRecordMetadata> rows;
  mol_read::SdfReadParams params;
  FileStamp stamp;
};

// Expands "~" and checks that the file opens for reading; the expanded path.
std::expected<std::string, files::FileError> open_for_indexing(std::string_view path);

// Indexes the file at the expanded path. Records end where the record
// stream ends them: after the MOL block, at the first "$$$$" line between
// data items. A tail of empty lines is no record.
std::expected<SdfDatasetIndex, mol_read::MolReadError> index_sdf_file(std::string expanded_path,
                                                                      const mol_read::SdfReadParams& params);

// The record's bytes as they are in the file, its "$$$$" line included.
std::expected<std::string, mol_read::MolReadError> read_record_text(const SdfDatasetIndex& index, uint64_t record);

// The record read and finalized under `params`; a parse failure carries the
// record's index and position.
std::expected<mol_read::ParsedSdfRecord, mol_read::MolReadError> read_indexed_record(
    const SdfDatasetIndex& index, uint64_t record, const mol_read::SdfReadParams& params);

// The text a record read reports when the file is no longer the one indexed.
inline constexpr std::string_view kFileChanged = "SDF file changed after it was indexed; open the dataset again";

}  // namespace brevantis::formats::sdf
