#pragma once

// The whole lines of a text, each with its line feed, handed out in order
// while they are valid UTF-8.

#include <cstddef>
#include <optional>
#include <string_view>

#include "formats/files/files.hpp"

namespace brevantis::formats::sdf {

class HeldLines {
 public:
  explicit HeldLines(std::string_view text) : text_(text) {}

  // The next line; none, staying put, where the text holds no further line
  // feed or the line is not valid UTF-8.
  std::optional<std::string_view> next() {
    const size_t lf = text_.find('\n', taken_);
    if (lf == std::string_view::npos) return std::nullopt;
    const std::string_view line = text_.substr(taken_, lf + 1 - taken_);
    if (!files::is_valid_utf8(line)) return std::nullopt;
    taken_ = lf + 1;
    return line;
  }

 private:
  std::string_view text_;
  size_t taken_ = 0;
};

}  // namespace brevantis::formats::sdf
