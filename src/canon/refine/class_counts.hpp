#pragma once

// Whether a refinement left a class of some size, read from the class
// counts (a class's first member holds its size, every other member 0).

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace brevantis::canon {

// Whether some count in `count[0..n)` is above `limit`.
inline bool any_count_above(const uint32_t* count, size_t n, uint32_t limit) {
  return std::any_of(count, count + n, [limit](uint32_t c) { return c > limit; });
}

// The first position from `pos` on whose atom (`order`) heads a class of two
// or more, or `n`.
inline uint32_t first_tied_position(const uint32_t* order, const uint32_t* count, uint32_t pos, uint32_t n) {
  while (pos < n && count[order[pos]] < 2) ++pos;
  return pos;
}

}  // namespace brevantis::canon
