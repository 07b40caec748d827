#pragma once

// The whole lines of a text, each with its line feed, handed out in order
// while they are valid UTF-8. Their ends are found sixty-four bytes at a
// time, and all-ASCII text is shown valid by the same pass, so that the
// short lines after a record's block cost no search and check a line.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/files/files.hpp"
#include "formats/sdf/line_feed_scan.hpp"

namespace brevantis::formats::sdf {

class HeldLines {
 public:
  explicit HeldLines(std::string_view text) : text_(text), scan_(text), feeds_(scan_.chunk_feeds()) {}

  // The next line; none, staying put, where the text holds no further line
  // feed or the line is not valid UTF-8.
  std::optional<std::string_view> next() {
    while (feeds_ == 0) {
      if (!scan_.advance()) return std::nullopt;
      feeds_ = scan_.chunk_feeds();
    }
    const size_t lf = scan_.chunk_start() + static_cast<size_t>(std::countr_zero(feeds_));
    const std::string_view line(text_.data() + taken_, lf + 1 - taken_);
    // The chunks seen cover the line: where they are ASCII, so is it.
    if (!scan_.seen_ascii() && !files::is_valid_utf8(line)) return std::nullopt;
    feeds_ &= feeds_ - 1;
    taken_ = lf + 1;
    return line;
  }

 private:
  std::string_view text_;
  LineFeedScan scan_;
  // The line feeds of the chunk at hand not yet handed out.
  uint64_t feeds_;
  size_t taken_ = 0;
};

}  // namespace brevantis::formats::sdf
