#pragma once

// Reads the records of an SDF file forward, one at a time, holding one record
// in memory. A record that fails is reported with its position and the
// stream goes on with the next one.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/files/file_errors.hpp"
#include "formats/mol_read/parsed_record.hpp"
#include "formats/mol_read/mol_read_errors.hpp"
#include "formats/mol_read/read_params.hpp"
#include "formats/sdf/data_items.hpp"
#include "formats/sdf/line_reader.hpp"

namespace brevantis::formats::sdf {

// Whether a line whose first byte is `first` may end a block, as "M  END"
// and "$$$$" do: true for both their first bytes, false for a space, a line
// feed and the digits 0-3, the first bytes of nearly every other line of a
// block. One bit tells them apart.
constexpr bool may_end_block(char first) { return (static_cast<unsigned char>(first) & 4) != 0; }

class SdfRecordStream {
 public:
  static std::expected<SdfRecordStream, files::FileError> open_with_params(std::string_view path,
                                                                           const mol_read::SdfReadParams& params);
  SdfRecordStream(SdfRecordStream&& other) noexcept;
  SdfRecordStream& operator=(SdfRecordStream&& other) noexcept;
  SdfRecordStream(const SdfRecordStream&) = delete;
  SdfRecordStream& operator=(const SdfRecordStream&) = delete;
  ~SdfRecordStream();

  // The next record; none at the end of the input.
  std::expected<std::optional<mol_read::ParsedSdfRecord>, mol_read::MolReadError> next_record();

  uint64_t records_consumed() const { return records_consumed_; }
  uint64_t bytes_consumed() const { return bytes_consumed_; }
  uint64_t lines_consumed() const { return lines_consumed_; }
  bool is_end() const { return end_; }
  const mol_read::SdfReadParams& params() const { return params_; }

 private:
  SdfRecordStream(int fd, const mol_read::SdfReadParams& params) : fd_(fd), params_(params), reader_(fd) {}

  struct Call {
    uint64_t bytes = 0;
    uint64_t lines = 0;
    bool reached_end = false;
  };
  enum class LineRead { Line, End, BadUtf8, Failed };
  // The next line with its line feed, into `line`.
  LineRead read_line(std::string& line, Call& call);
  // The next line with its line feed, appended to `text`.
  LineRead append_line(std::string& text, Call& call);
  // What taking the reader's whole buffered lines for a block gave.
  enum class BufferedLines { Ended, Taken, NoneHeld, Declined };
  // Appends the complete lines the reader holds to the block, up to and
  // including the block's end line, in one step where they are valid UTF-8
  // (a line feed never lies inside a character, so they are then valid line
  // by line too), and notes their views as it finds their ends. Declined,
  // with nothing taken, where they are not: the line-by-line path then tells
  // which line fails.
  BufferedLines take_buffered_lines(size_t& block_lines, Call& call);
  // Appends a line read on its own to the block, noting its view when it
  // ends in a line feed.
  void append_to_block(std::string_view line);
  // Room for `bytes` in the block without moving it while lines are taken;
  // the views noted so far move with the text when it grows.
  void reserve_block(size_t bytes);
  // The block's text: where the reader holds it while no line past it has
  // been read, else its copy.
  std::string_view block_text() const { return block_in_buffer_ ? buffer_block_ : std::string_view(block_); }
  // Copies a block the reader holds, and its views, to the block's own
  // text, before a read that may refill the reader's buffer.
  void copy_block_from_buffer();
  // The lines of the block as `mol_read::collect_lines` splits them: the
  // complete lines noted, then the text after the last line feed.
  std::span<const std::string_view> block_lines_view();
  // Reads up to a "$$$$" line or the end of the file.
  // Reads up to the line that ends the record: the next "$$$$" line, or,
  // with `finder`, the line it says ends the record.
  std::expected<void, mol_read::MolReadError> skip_to_record_end(Call& call,
                                                                 RecordEndFinder* finder = nullptr);
  // The next record into `out`, which holds a blank record; left empty at
  // the end of the input and on failure.
  std::expected<void, mol_read::MolReadError> read_record(Call& call, std::optional<mol_read::ParsedSdfRecord>& out);
  // The next record and the counts it moves, once the input has not ended.
  std::expected<std::optional<mol_read::ParsedSdfRecord>, mol_read::MolReadError> read_next();

  int fd_ = -1;
  mol_read::SdfReadParams params_;
  LineReader reader_;
  std::string io_error_;
  // The text of the record being read, and the views of its complete lines
  // (without their line feeds), noted while the lines are taken: the first
  // `complete_lines_` of `lines_`, whose size only grows, so that lines are
  // noted without a capacity check each.
  std::string block_;
  // A record whose whole block the reader held when it was taken is read
  // where it lies, without a copy: the buffer is refilled only when a line
  // past what it holds is read, and the block is read before any is.
  bool block_in_buffer_ = false;
  std::string_view buffer_block_;
  std::vector<std::string_view> lines_;
  size_t complete_lines_ = 0;
  // The call met a line it could not read.
  bool line_failed_ = false;
  uint64_t records_consumed_ = 0;
  uint64_t bytes_consumed_ = 0;
  uint64_t lines_consumed_ = 0;
  bool end_ = false;
};

}  // namespace brevantis::formats::sdf
