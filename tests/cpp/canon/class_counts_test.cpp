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

// Orders of 0 to 11 positions over counts of singles, with one class of two
// or of many at any position and the scan starting anywhere up to it: the
// four-a-step part and the remainder find what a step-by-step scan finds.
TEST(ClassCounts, FirstTiedPositionAgreesWithAScanAnywhere) {
  for (uint32_t n = 0; n <= 11; ++n) {
    std::vector<uint32_t> order(n);
    for (uint32_t k = 0; k < n; ++k) order[k] = n - 1 - k;  // positions to atoms, reversed
    const auto scan = [&](const std::vector<uint32_t>& counts, uint32_t from) {
      uint32_t pos = from;
      while (pos < n && counts[order[pos]] < 2) ++pos;
      return pos;
    };
    const std::vector<uint32_t> singles(n, 1);
    for (uint32_t from = 0; from <= n; ++from) {
      EXPECT_EQ(first_tied_position(order.data(), singles.data(), from, n), n);
    }
    for (uint32_t at = 0; at < n; ++at) {
      for (uint32_t value : {2u, 3u, uint32_t{0xFFFFFFFF}}) {
        std::vector<uint32_t> counts = singles;
        counts[order[at]] = value;
        for (uint32_t from = 0; from <= n; ++from) {
          EXPECT_EQ(first_tied_position(order.data(), counts.data(), from, n), scan(counts, from))
              << n << " " << at << " " << value << " " << from;
        }
      }
    }
  }
}

}  // namespace
}  // namespace brevantis::canon
