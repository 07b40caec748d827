#pragma once

// Lines of a data file under tests/data, read once by each benchmark that
// needs them.

#include <cstddef>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace brevantis::bench {

inline std::vector<std::string> read_data_lines(std::string_view file,
                                                size_t limit = std::numeric_limits<size_t>::max()) {
  std::ifstream in(std::string(BREVANTIS_BENCH_DATA) + "/" + std::string(file));
  std::vector<std::string> out;
  std::string line;
  while (out.size() < limit && std::getline(in, line)) out.push_back(line);
  return out;
}

}  // namespace brevantis::bench
