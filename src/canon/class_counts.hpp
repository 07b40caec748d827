#pragma once

// Whether a refinement left a class of some size, read from the class
// counts (a class's first member holds its size, every other member 0)
// four at a time in one vector register: the passes after refinement ask
// it of every molecule, and most answer no.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/int_lanes.hpp"

namespace brevantis::canon {

// Whether some count in `count[0..n)` is above `limit`.
inline bool any_count_above(const uint32_t* count, size_t n, uint32_t limit) {
  using support::lanes::Lanes;
  Lanes above{};
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Lanes v;
    std::memcpy(&v, count + i, sizeof v);
    above |= v > limit;
  }
  bool found = support::lanes::fold(above) != 0;
  for (; i < n; ++i) found |= count[i] > limit;
  return found;
}

}  // namespace brevantis::canon
