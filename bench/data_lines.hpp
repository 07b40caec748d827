#pragma once

// Lines of a data file under tests/data, read once by each benchmark that
// needs them.

#include <cstddef>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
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

// What `prepare` makes of each of the first `limit` lines of the MUV set,
// keeping those it accepts (it returns an optional or an expected): the
// records a benchmark reads before its clock starts.
template <class Prepare>
auto prepared_muv(Prepare prepare, size_t limit = std::numeric_limits<size_t>::max()) {
  std::vector<typename std::invoke_result_t<Prepare&, const std::string&>::value_type> out;
  for (const std::string& line : read_data_lines("muv.smi", limit)) {
    if (auto p = prepare(line)) out.push_back(std::move(*p));
  }
  return out;
}

}  // namespace brevantis::bench
