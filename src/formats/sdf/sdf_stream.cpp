#include "formats/sdf/sdf_stream.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "diagnostics/system_io_error.hpp"
#include "diagnostics/try.hpp"
#include "formats/files/files.hpp"
#include "formats/mol_finalize/finalize.hpp"
#include "formats/mol_read/fields.hpp"
#include "formats/mol_read/mol_block.hpp"
#include "formats/sdf/data_items.hpp"
#include "formats/sdf/held_lines.hpp"

namespace brevantis::formats::sdf {
namespace {

using mol_read::MolReadError;

// Asked of every block, whose first byte nearly always answers it.
bool only_line_breaks(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; });
}

// The line of `text` that starts at `offset`, with its line feed; `offset`
// moves past it.
std::string_view take_line(std::string_view text, size_t& offset) {
  const size_t lf = text.find('\n', offset);
  const size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
  const std::string_view line = text.substr(offset, end - offset);
  offset = end;
  return line;
}

// Where 0-based line `first` of `text`, which holds `text_lines` lines,
// starts; the text's size when it has fewer lines. The data items nearly
// always start after the block's last line, found without a walk.
size_t line_start(std::string_view text, size_t first, size_t text_lines) {
  if (first >= text_lines) return text.size();
  size_t offset = 0;
  for (size_t i = 0; i < first && offset < text.size(); ++i) take_line(text, offset);
  return offset;
}

}  // namespace

std::expected<SdfRecordStream, files::FileError> SdfRecordStream::open_with_params(
    std::string_view path, const mol_read::SdfReadParams& params) {
  auto expanded = files::expand_home_path(path);
  if (!expanded) return std::unexpected(std::move(expanded).error());
  auto fd = files::open_read_only(*expanded);
  if (!fd) return std::unexpected(std::move(fd).error());
  return SdfRecordStream(*fd, params);
}

SdfRecordStream::SdfRecordStream(SdfRecordStream&& other) noexcept { *this = std::move(other); }

SdfRecordStream& SdfRecordStream::operator=(SdfRecordStream&& other) noexcept {
  if (this == &other) return *this;
  if (fd_ >= 0) ::close(fd_);
  fd_ = std::exchange(other.fd_, -1);
  params_ = other.params_;
  reader_ = std::move(other.reader_);
  io_error_ = std::move(other.io_error_);
  block_ = std::move(other.block_);
  block_in_buffer_ = false;
  buffer_block_ = {};
  // The views of a record's lines last only while it is read.
  lines_.clear();
  complete_lines_ = 0;
  line_failed_ = other.line_failed_;
  records_consumed_ = other.records_consumed_;
  bytes_consumed_ = other.bytes_consumed_;
  lines_consumed_ = other.lines_consumed_;
  end_ = other.end_;
  return *this;
}

SdfRecordStream::~SdfRecordStream() {
  if (fd_ >= 0) ::close(fd_);
}

SdfRecordStream::LineRead SdfRecordStream::append_line(std::string& text, Call& call) {
  const size_t before = text.size();
  switch (reader_.append_next(text)) {
    case LineReader::Result::Failed:
      io_error_ = reader_.error();
      line_failed_ = true;
      return LineRead::Failed;
    case LineReader::Result::End:
      call.reached_end = true;
      return LineRead::End;
    case LineReader::Result::Line:
      break;
  }
  const std::string_view line = std::string_view(text).substr(before);
  call.bytes += line.size();
  call.lines += 1;
  if (!files::is_valid_utf8(line)) {
    line_failed_ = true;
    return LineRead::BadUtf8;
  }
  return LineRead::Line;
}

namespace {

// The line that ends a block's text: "M  END" from the block's fourth line
// on (a title may read "M  END"), or "$$$$", among the header lines too, so
// that an empty or cut record never takes in the next one.
bool ends_block(std::string_view line, size_t block_lines) {
  // Nearly every line of a block starts with neither marker's first byte.
  if (line.empty() || (line.front() != 'M' && line.front() != '$')) return false;
  return begins_with(line, "$$$$") || (block_lines >= 4 && begins_with(line, "M  END"));
}

// The view of the same bytes of a copy of the text at `from`, made at `to`.
std::string_view moved_view(std::string_view line, const char* from, const char* to) {
  return std::string_view(to + (line.data() - from), line.size());
}

}  // namespace

void SdfRecordStream::reserve_block(size_t bytes) {
  if (block_.capacity() >= bytes) return;
  std::string grown;
  grown.reserve(std::max(bytes, 2 * block_.capacity()));
  grown.append(block_);
  for (size_t i = 0; i < complete_lines_; ++i) {
    lines_[i] = std::string_view(grown.data() + (lines_[i].data() - block_.data()), lines_[i].size());
  }
  block_.swap(grown);
}

void SdfRecordStream::append_to_block(std::string_view line) {
  reserve_block(block_.size() + line.size());
  const size_t start = block_.size();
  block_.append(line);
  if (line.empty() || line.back() != '\n') return;
  if (complete_lines_ == lines_.size()) lines_.resize(2 * complete_lines_ + 64);
  lines_[complete_lines_++] = std::string_view(block_.data() + start, line.size() - 1);
}

SdfRecordStream::BufferedLines SdfRecordStream::take_buffered_lines(size_t& block_lines, Call& call) {
  // At most as many bytes a call as keep the room for their views within
  // what the stream keeps from record to record; a block runs past them only
  // when it is a hundred atoms or more.
  constexpr size_t kTakenBytes = size_t{1} << 13;
  const std::string_view held = reader_.buffered().substr(0, kTakenBytes);
  // The views name the lines where the reader holds them; they are moved to
  // the block's text below unless the whole block lies there.
  const char* const src = held.data();
  const size_t first_noted = complete_lines_;
  // The held text has at most one line end a byte: room for that many views
  // here keeps the room check off the lines.
  if (lines_.size() < first_noted + held.size())
    lines_.resize(std::max(2 * first_noted, first_noted + held.size()));
  std::string_view* const out_start = lines_.data() + first_noted;
  std::string_view* out = out_start;
  const char* line = src;
  const char* const held_end = src + held.size();
  bool ended = false;
  while (!ended && line != held_end) {
    const auto* const lf =
        static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(held_end - line)));
    if (lf == nullptr) break;
    const char* const start = line;
    line = lf + 1;
    *out++ = std::string_view(start, static_cast<size_t>(lf - start));
    // Nearly every line of a block starts with a byte that no end marker
    // starts with (an empty line starts with its line feed): testing it
    // first keeps the line's view, with its bounds check, off their path.
    ended = may_end_block(*start) && ends_block(std::string_view(start, static_cast<size_t>(line - start)),
                                                block_lines + static_cast<size_t>(out - out_start));
  }
  const size_t taken = static_cast<size_t>(line - src);
  const size_t noted = first_noted + static_cast<size_t>(out - out_start);
  if (taken == 0) return BufferedLines::NoneHeld;
  const std::string_view run = held.substr(0, taken);
  if (!files::is_valid_utf8(run)) return BufferedLines::Declined;
  if (ended && block_.empty()) {
    block_in_buffer_ = true;
    buffer_block_ = run;
  } else {
    const size_t base = block_.size();
    reserve_block(base + taken);
    block_.append(run);
    for (size_t i = first_noted; i < noted; ++i) lines_[i] = moved_view(lines_[i], src, block_.data() + base);
  }
  reader_.consume(taken);
  call.bytes += taken;
  call.lines += noted - first_noted;
  block_lines += noted - first_noted;
  complete_lines_ = noted;
  return ended ? BufferedLines::Ended : BufferedLines::Taken;
}

void SdfRecordStream::copy_block_from_buffer() {
  if (!block_in_buffer_) return;
  block_in_buffer_ = false;
  block_.assign(buffer_block_);
  for (size_t i = 0; i < complete_lines_; ++i)
    lines_[i] = moved_view(lines_[i], buffer_block_.data(), block_.data());
  buffer_block_ = {};
}

std::span<const std::string_view> SdfRecordStream::block_lines_view() {
  const size_t n = complete_lines_;
  if (n == lines_.size()) lines_.resize(2 * n + 64);
  const std::string_view text = block_text();
  const size_t start =
      n == 0 ? 0 : static_cast<size_t>(lines_[n - 1].data() + lines_[n - 1].size() + 1 - text.data());
  lines_[n] = text.substr(start);
  return std::span<const std::string_view>(lines_.data(), n + 1);
}

SdfRecordStream::LineRead SdfRecordStream::read_line(std::string& line, Call& call) {
  line.clear();
  return append_line(line, call);
}

std::expected<void, MolReadError> SdfRecordStream::skip_to_record_end(Call& call, RecordEndFinder* finder) {
  std::string line;
  while (true) {
    switch (read_line(line, call)) {
      case LineRead::End:
        return {};
      case LineRead::BadUtf8:
        return std::unexpected(mol_read::parse_error(std::string(files::kNotUtf8)));
      case LineRead::Failed:
        return std::unexpected(mol_read::parse_error(io_error_));
      case LineRead::Line:
        if (finder != nullptr ? finder->feed(stripped(line)) : begins_with(line, "$$$$")) return {};
        break;
    }
  }
}

std::expected<void, MolReadError> SdfRecordStream::read_record(
    Call& call, std::optional<mol_read::ParsedSdfRecord>& out) {
  // The buffer keeps its size from record to record, so a record's text is
  // read without growing it line by line; one outsized block does not hold
  // its memory for the rest of the file.
  constexpr size_t kKeptBlockBytes = size_t{1} << 20;
  constexpr size_t kKeptBlockLines = size_t{1} << 14;
  if (block_.capacity() > kKeptBlockBytes) std::string().swap(block_);
  if (lines_.size() > kKeptBlockLines) std::vector<std::string_view>().swap(lines_);
  block_.clear();
  block_in_buffer_ = false;
  buffer_block_ = {};
  complete_lines_ = 0;
  size_t block_lines = 0;
  std::string line;
  auto read_or_fail = [&](LineRead read) -> std::expected<bool, MolReadError> {
    switch (read) {
      case LineRead::End:
        return false;
      case LineRead::BadUtf8:
        return std::unexpected(mol_read::parse_error(std::string(files::kNotUtf8)));
      case LineRead::Failed:
        return std::unexpected(mol_read::parse_error(io_error_));
      case LineRead::Line:
        return true;
    }
    return false;
  };
  // The block's lines are read straight onto its end: the whole lines the
  // reader holds at once, and a line the buffer ends inside on its own.
  auto collect = [&]() -> std::expected<void, MolReadError> {
    bool whole_lines = true;
    while (true) {
      if (whole_lines) {
        const BufferedLines taken = take_buffered_lines(block_lines, call);
        if (taken == BufferedLines::Ended) return {};
        if (taken == BufferedLines::Taken) continue;
        whole_lines = taken == BufferedLines::NoneHeld;
      }
      if (!BV_TRY(read_or_fail(read_line(line, call)))) return {};
      append_to_block(line);
      ++block_lines;
      if (ends_block(line, block_lines)) return {};
    }
  };
  BV_TRY(collect());
  if (only_line_breaks(block_text())) {
    out.reset();
    return {};
  }

  mol_read::MolLineCursor cursor;
  // The record is built where it stays, its block read straight into it: it
  // is not cheap to move.
  auto parse = [&]() -> std::expected<void, MolReadError> {
    cursor = {};
    // A failed read left it empty.
    mol_read::ParsedSdfRecord& record = out ? *out : out.emplace();
    if (auto read = mol_read::parse_mol_lines_into(block_lines_view(), params_.strict_parsing,
                                                   record.saw_bond_direction, cursor, record.block);
        !read) {
      out.reset();
      return read;
    }
    return mol_finalize::finalize_record_block(out, params_.coordinate_mode,
                                               mol_finalize::post_options(params_));
  };
  std::expected<void, MolReadError> parsed = parse();
  // A record that ends among the header lines reads no further lines; a
  // "$$$$" line further down may be a block's own text (an alias) and is
  // read past when the block asks for more.
  const auto ended_in_header = [&] {
    return complete_lines_ > 0 && complete_lines_ <= 3 && begins_with(lines_[complete_lines_ - 1], "$$$$");
  };
  while (!parsed && cursor.at_end && !call.reached_end && !ended_in_header()) {
    // The lines read next may refill the reader's buffer.
    copy_block_from_buffer();
    const size_t before = block_.size();
    BV_TRY(collect());
    if (block_.size() == before) break;
    parsed = parse();
  }
  if (!parsed) {
    // The record ends where its text says, as if the block had read: a
    // "$$$$" line inside a data value does not end it.
    RecordEndFinder finder(params_.strict_parsing);
    const std::string_view block = block_text();
    bool ended = false;
    for (size_t at = 0; at < block.size() && !ended;) ended = finder.feed(stripped(take_line(block, at)));
    if (!ended && !call.reached_end) BV_TRY(skip_to_record_end(call, &finder));
    return std::unexpected(std::move(parsed).error());
  }

  // The data items are stored into the record where it lies.
  mol_read::ParsedSdfRecord& record = *out;
  DataItemReader items(record, params_.strict_parsing, params_.process_property_lists);
  // Read before any line past the block, which may refill the reader's
  // buffer.
  const std::string_view block = block_text();
  auto fail_data = [&](MolReadError error, bool at_record_end) -> std::unexpected<MolReadError> {
    if (!at_record_end && !call.reached_end) {
      auto skipped = skip_to_record_end(call);
      if (!skipped) return std::unexpected(std::move(skipped).error());
    }
    return std::unexpected(std::move(error));
  };
  for (size_t at = line_start(block, cursor.line, block_lines); at < block.size();) {
    const std::string_view rest = take_line(block, at);
    auto step = items.feed(stripped(rest));
    if (!step) return fail_data(std::move(step).error(), begins_with(rest, "$$$$"));
    if (*step == DataItemReader::Step::RecordEnd) return {};
  }
  // The lines after the block are read where the reader holds them whole
  // and valid; a line the buffer ends inside, or one that fails, is read on
  // its own, which tells how it fails.
  HeldLines held(reader_.buffered());
  while (true) {
    std::string_view next;
    if (const std::optional<std::string_view> whole = held.next()) {
      next = *whole;
      reader_.consume(next.size());
      call.bytes += next.size();
      call.lines += 1;
    } else if (BV_TRY(read_or_fail(read_line(line, call)))) {
      next = line;
      held = HeldLines(reader_.buffered());
    } else {
      break;
    }
    auto step = items.feed(stripped(next));
    if (!step) return fail_data(std::move(step).error(), begins_with(next, "$$$$"));
    if (*step == DataItemReader::Step::RecordEnd) return {};
  }
  return items.finish();
}

std::expected<std::optional<mol_read::ParsedSdfRecord>, MolReadError> SdfRecordStream::next_record() {
  if (end_) return std::nullopt;
  return read_next();
}

std::expected<std::optional<mol_read::ParsedSdfRecord>, MolReadError> SdfRecordStream::read_next() {
  Call call;
  // Every return below names this one object, and the record is built in
  // it, so that it is not moved on its way out: it is not cheap to move.
  // Made holding a blank record, which the end of the input empties: an
  // empty optional is made by clearing its whole storage byte by byte.
  std::expected<std::optional<mol_read::ParsedSdfRecord>, MolReadError> result(std::in_place, std::in_place);
  if (auto read = read_record(call, *result); !read) result = std::unexpected(std::move(read).error());
  // A line that cannot be read is reported alone and is not counted.
  if (!result && line_failed_) {
    line_failed_ = false;
    return result;
  }
  if (result && !*result) {
    end_ = true;
    return result;
  }
  const uint64_t index = records_consumed_;
  const uint64_t byte_offset = bytes_consumed_;
  const uint64_t line_offset = lines_consumed_;
  records_consumed_ += 1;
  bytes_consumed_ += call.bytes;
  lines_consumed_ += call.lines;
  if (call.reached_end) end_ = true;
  if (!result) {
    result =
        std::unexpected(MolReadError::Record{index, byte_offset, line_offset, std::move(result).error()});
  }
  return result;
}

}  // namespace brevantis::formats::sdf
