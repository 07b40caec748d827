#pragma once

// Whether a refinement left a class of some size, read from the class
// counts (a class's first member holds its size, every other member 0)
// four at a time in one vector register: the passes after refinement ask
// it of every molecule, and most answer no.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "containers/int_lanes.hpp"

namespace brevantis::canon {

// Whether some count in `count[0..n)` is above `limit`.
inline bool any_count_above(const uint32_t* count, size_t n, uint32_t limit) {
  using containers::lanes::Lanes;
  Lanes above{};
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Lanes v;
    std::memcpy(&v, count + i, sizeof v);
    above |= v > limit;
  }
  bool found = containers::lanes::fold(above) != 0;
  for (; i < n; ++i) found |= count[i] > limit;
  return found;
}

// The first position from `pos` on whose atom (`order`) heads a class of two
// or more, or `n`. Tie breaking scans the whole order this way at least once
// per molecule, so positions go four a step: a count of 2 or more has a bit
// above the lowest.
inline uint32_t first_tied_position(const uint32_t* order, const uint32_t* count, uint32_t pos, uint32_t n) {
  for (; pos + 4 <= n; pos += 4) {
    const uint32_t counts =
        count[order[pos]] | count[order[pos + 1]] | count[order[pos + 2]] | count[order[pos + 3]];
    if ((counts >> 1) != 0) break;
  }
  while (pos < n && count[order[pos]] < 2) ++pos;
  return pos;
}

}  // namespace brevantis::canon
