#pragma once

// A linear acene of k ≥ 2 aromatic six-rings written rung by rung
// (c1ccc2c(c1)cc1c(c2)cc2c(c1)...), which numbers the atoms of each rung next
// to each other: an order that gives the ring decomposer far more candidate
// cycle families than writing along one edge of the ladder and back.

#include <cstddef>
#include <string>

namespace brevantis::bench {

inline std::string acene(size_t k) {
  std::string s = "c1ccc2c(c1)";
  int open = 2;
  for (size_t j = 3; j <= k; ++j) {
    const int other = 3 - open;
    s += "cc" + std::to_string(other) + "c(c" + std::to_string(open) + ")";
    open = other;
  }
  return s + "cccc" + std::to_string(open);
}

}  // namespace brevantis::bench
