#include "canon/class_counts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace brevantis::canon {
namespace {

// Counts of 0 to 11 entries (whole groups of four and a remainder) with one
// entry at, just above or far above the limit at every position: the vector
// part and the remainder agree with a plain scan.
TEST(ClassCounts, AnyCountAboveAgreesWithAScanAnywhere) {
  for (uint32_t limit : {1u, 2u}) {
    for (size_t n = 0; n <= 11; ++n) {
      const std::vector<uint32_t> low(n, n % 2 == 0 ? 0 : 1);
      EXPECT_FALSE(any_count_above(low.data(), n, limit)) << n;
      for (size_t at = 0; at < n; ++at) {
        for (uint32_t value : {limit, limit + 1, uint32_t{0xFFFFFFFF}}) {
          std::vector<uint32_t> counts = low;
          counts[at] = value;
          const bool scanned = std::ranges::any_of(counts, [&](uint32_t c) { return c > limit; });
          EXPECT_EQ(any_count_above(counts.data(), n, limit), scanned) << n << " " << at << " " << value;
        }
      }
    }
  }
}

}  // namespace
}  // namespace brevantis::canon
