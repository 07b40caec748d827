#pragma once

// Lines of an open file through one 64 KiB buffer, for the readers that walk
// an SDF file forward (the record stream and the dataset indexer).

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace brevantis::formats::sdf {

class LineReader {
 public:
  LineReader() = default;
  explicit LineReader(int fd) : fd_(fd), buffer_(std::make_unique_for_overwrite<char[]>(kBufferBytes)) {}

  // What one read from the file asks for: a record's block is read where
  // the buffer holds it, and copied only when it runs past the buffer's
  // end, which a buffer of a dozen records or more makes rare.
  static constexpr size_t kBufferBytes = size_t{1} << 16;
  enum class Result { Line, End, Failed };
  // The next line with its line feed, when it has one. `Failed` leaves the
  // system error's text in error().
  Result next(std::string& line) {
    line.clear();
    return append_next(line);
  }
  // The same line appended to `text`, which a record's reader collects
  // without a copy per line.
  Result append_next(std::string& text);
  const std::string& error() const { return error_; }
  // The bytes read from the file and not yet handed out, which a reader may
  // take whole lines from without a call per line.
  std::string_view buffered() const { return std::string_view(buffer_.get() + start_, end_ - start_); }
  // Hands out the first `bytes` of buffered(), as that many bytes of lines
  // taken would.
  void consume(size_t bytes) { start_ += bytes; }

 private:
  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  size_t start_ = 0;
  size_t end_ = 0;
  bool file_end_ = false;
  std::string error_;
};

// The line without its final line feed and one carriage return before it.
inline std::string_view stripped(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Whether the stripped line starts with `text`.
inline bool begins_with(std::string_view line, std::string_view text) {
  return stripped(line).substr(0, text.size()) == text;
}

}  // namespace brevantis::formats::sdf
