#include "containers/small_key_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace brevantis::containers {
namespace {

// Counts on both sides of the insertion bound, with repeated keys and keys
// already in order or reversed, sort as the library sort does.
TEST(SmallKeySort, SortsAsTheLibrarySortOnBothSidesOfTheBound) {
  std::mt19937_64 rng(5);
  for (size_t n : {size_t{0}, size_t{1}, size_t{2}, kFewKeys - 1, kFewKeys, kFewKeys + 1, size_t{40}}) {
    for (int shape = 0; shape < 4; ++shape) {
      std::vector<uint64_t> keys(n);
      for (size_t k = 0; k < n; ++k) keys[k] = shape == 3 ? rng() % 4 : rng();
      if (shape == 1) std::sort(keys.begin(), keys.end());
      if (shape == 2) std::sort(keys.rbegin(), keys.rend());
      std::vector<uint64_t> expected = keys;
      std::sort(expected.begin(), expected.end());
      sort_small_keys(keys.data(), keys.size());
      EXPECT_EQ(keys, expected) << "n=" << n << " shape=" << shape;
    }
  }
}

}  // namespace
}  // namespace brevantis::containers
