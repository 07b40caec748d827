#pragma once

// The lines of an embedded table text: a line ends at a line feed, a carriage
// return before it is dropped, a last line without a line feed counts, and
// the empty piece after a final line feed is no line.

#include <string_view>
#include <vector>

namespace brevantis::elements {

inline std::vector<std::string_view> table_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace brevantis::elements
