/*
 * Builds a table of where each record of an SDF file lies, and later reads single records through
 * it. index_sdf_file walks the file once, letting RecordEndFinder decide the cuts while it adds up
 * bytes and lines. read_record_text opens the file anew, compares its stamp with the one in the
 * index and reads the row's byte range; read_indexed_record parses that text. The offsets hold
 * only for the content that was indexed, which is why the stamp comes before any read.
 */
#include "formats/sdf/dataset.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "diagnostics/system_io_error.hpp"
#include "diagnostics/try.hpp"
#include "formats/files/files.hpp"
#include "formats/mol_read/fields.hpp"
#include "formats/sdf/data_items.hpp"
#include "formats/sdf/line_reader.hpp"
#include "formats/sdf/sdf_record.hpp"

namespace brevantis::formats::sdf {
namespace {

using mol_read::MolReadError;

// Closes the descriptor when the scope ends.
struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

// Takes the open descriptor rather than a path, so the stamp belongs to the very file that is then
// read.
std::expected<FileStamp, MolReadError> stamp_of(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // errno is saved first, since later calls may overwrite it.
    const int code = errno;
    return std::unexpected(mol_read::parse_error(diagnostics::system_error_text(code)));
  }
  return FileStamp{static_cast<uint64_t>(info.st_size), static_cast<int64_t>(info.st_mtim.tv_sec),
                   static_cast<int64_t>(info.st_mtim.tv_nsec)};
}

}  // namespace

std::expected<std::string, files::FileError> open_for_indexing(std::string_view path) {
  auto expanded = files::expand_home_path(path);
  if (!expanded) return std::unexpected(std::move(expanded).error());
  auto fd = files::open_read_only(*expanded);
  // Opened only to learn whether it can be; index_sdf_file opens the path again itself.
  if (!fd) return std::unexpected(std::move(fd).error());
  ::close(*fd);
  return std::move(*expanded);
}

std::expected<SdfDatasetIndex, MolReadError> index_sdf_file(std::string expanded_path,
                                                            const mol_read::SdfReadParams& params) {
  auto fd = files::open_read_only(expanded_path);
  if (!fd) {
    // Relies on a failed open carrying the Io alternative; std::get throws on another one.
    auto& io = std::get<files::FileError::Io>(fd.error().var);
    return std::unexpected(mol_read::parse_error(std::move(io.message)));
  }
  FdCloser closer{*fd};
  // Stamped before reading, so a change while indexing is found later too.
  SdfDatasetIndex index{std::move(expanded_path), {}, params, BV_TRY(stamp_of(*fd))};
  LineReader reader(*fd);
  RecordEndFinder record_end(params.strict_parsing);
  std::string line;
  uint64_t byte_offset = 0;
  uint64_t line_offset = 0;
  uint64_t bytes = 0;
  uint64_t lines = 0;
  bool has_content = false;
  std::optional<std::string> title;
  // Adds a row for the lines gathered so far and starts the next record. A "$$$$" line is itself
  // content, so only the tail after the last one can be dropped here.
  auto close_record = [&] {
    if (has_content) {
      index.rows.push_back({std::move(title), index.rows.size(), byte_offset, bytes, line_offset, lines});
      // The next record starts where this one stops: after records of 100 and 80 bytes, the third
      // has offset 180.
      byte_offset += bytes;
      line_offset += lines;
    }
    bytes = lines = 0;
    has_content = false;
    title.reset();
    record_end.reset();
  };
  while (true) {
    const LineReader::Result got = reader.next(line);
    if (got == LineReader::Result::Failed) return std::unexpected(mol_read::parse_error(reader.error()));
    if (got == LineReader::Result::End) break;
    if (!files::is_valid_utf8(line)) return std::unexpected(mol_read::parse_error(std::string(files::kNotUtf8)));
    const std::string_view text = stripped(line);
    // Has to run before `lines` is raised, as zero marks the record's first line. An empty first
    // line leaves the title absent.
    if (lines == 0 && !text.empty()) title = std::string(text);
    // Only line ends count as empty; a line of spaces makes the tail a record.
    if (!has_content) has_content = line.find_first_not_of("\r\n") != std::string::npos;
    // Counts the line with its terminator, not the stripped text, or the offsets would drift from
    // the file.
    bytes += line.size();
    lines += 1;
    if (record_end.feed(text)) close_record();
  }
  // The last record may lack its "$$$$" line and is closed here.
  close_record();
  return index;
}

std::expected<std::string, MolReadError> read_record_text(const SdfDatasetIndex& index, uint64_t record) {
  if (record >= index.rows.size()) {
    return std::unexpected(MolReadError::RecordIndexOutOfRange{static_cast<size_t>(record), index.rows.size()});
  }
  const SdfRecordMetadata& row = index.rows[record];
  auto fd = files::open_read_only(index.path);
  if (!fd) {
    auto& io = std::get<files::FileError::Io>(fd.error().var);
    return std::unexpected(mol_read::parse_error(std::move(io.message)));
  }
  FdCloser closer{*fd};
  // A different size or modification time refuses the read before any byte is taken.
  if (BV_TRY(stamp_of(*fd)) != index.stamp) return std::unexpected(mol_read::parse_error(std::string(kFileChanged)));
  std::string text(row.byte_len, '\0');
  size_t done = 0;
  // pread may return fewer bytes than asked, so it goes on from `done`. A call interrupted by a
  // signal is repeated.
  while (done < text.size()) {
    const ssize_t got = ::pread(*fd, text.data() + done, text.size() - done,
                                static_cast<off_t>(row.byte_offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      return std::unexpected(mol_read::parse_error(diagnostics::system_error_text(code)));
    }
    // The file ended early; the text is then cut to the bytes that arrived.
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  text.resize(done);
  if (!files::is_valid_utf8(text)) return std::unexpected(mol_read::parse_error(std::string(files::kNotUtf8)));
  return text;
}

// Parses under the `params` given here, not those kept in the index. Errors from fetching the text
// are passed on as they are; only a parse failure is wrapped with the record's position.
std::expected<mol_read::ParsedSdfRecord, MolReadError> read_indexed_record(const SdfDatasetIndex& index,
                                                                          uint64_t record,
                                                                          const mol_read::SdfReadParams& params) {
  const std::string text = BV_TRY(read_record_text(index, record));
  auto parsed = parse_sdf_record(text, params);
  if (!parsed) {
    // The row exists, because read_record_text has already checked the number.
    const SdfRecordMetadata& row = index.rows[record];
    return std::unexpected(
        MolReadError::Record{record, row.byte_offset, row.line_offset, std::move(parsed).error()});
  }
  return std::move(*parsed);
}

}  // namespace brevantis::formats::sdf
