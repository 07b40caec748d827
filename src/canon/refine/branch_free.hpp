#pragma once

// Choices made without a branch, for the ranking's comparisons whose outcome
// follows no pattern a predictor could learn (which of two records is
// greater, where a sorted class's parts end): a missed branch costs more
// than the few instructions of a mask.

#include <cstdint>

namespace brevantis::canon {

// `take ? taken : kept`.
inline uint32_t choose(bool take, uint32_t taken, uint32_t kept) {
  return kept ^ ((kept ^ taken) & (0u - static_cast<uint32_t>(take)));
}

// Puts the greater of `x` and `y` in `x`, the smaller in `y`.
inline void order_descending(uint32_t& x, uint32_t& y) {
  const uint32_t swap = (x ^ y) & (0u - static_cast<uint32_t>(x < y));
  x ^= swap;
  y ^= swap;
}

}  // namespace brevantis::canon
