/*
 * Refills one buffer with read(2) whenever it runs dry and appends bytes from it up to and
 * including the next line feed, so a line that spans refills is pieced together in the caller's
 * string.
 */
#include "formats/sdf/line_reader.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "diagnostics/system_io_error.hpp"

namespace brevantis::formats::sdf {

LineReader::Result LineReader::append_next(std::string& line) {
  const size_t before = line.size();
  while (true) {
    if (start_ == end_) {
      if (file_end_) break;
      ssize_t got;
      do {
        got = ::read(fd_, buffer_.get(), kBufferBytes);
      } while (got < 0 && errno == EINTR);
      if (got < 0) {
        const int code = errno;
        error_ = diagnostics::system_error_text(code);
        return Result::Failed;
      }
      start_ = 0;
      end_ = static_cast<size_t>(got);
      if (got == 0) {
        file_end_ = true;
        break;
      }
    }
    const char* begin = buffer_.get() + start_;
    const void* lf = std::memchr(begin, '\n', end_ - start_);
    const size_t take = lf ? static_cast<size_t>(static_cast<const char*>(lf) - begin) + 1 : end_ - start_;
    line.append(begin, take);
    start_ += take;
    if (lf) break;
  }
  // A last line without a line feed still counts as a line; End means that nothing was appended.
  return line.size() == before ? Result::End : Result::Line;
}

}  // namespace brevantis::formats::sdf
