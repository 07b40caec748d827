#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "containers/int_lanes.hpp"

namespace {

using brevantis::containers::lanes::both_rows_within;

// Rows of 1 to 11 entries (whole groups of four and a remainder) with one
// entry out of range in either row, at every position: the vector part and
// the remainder must both find it, and a negative entry counts as above the
// limit.
TEST(IntLanes, BothRowsWithinFindsAnEntryOutOfRangeAnywhere) {
  constexpr int32_t kLast = 1 << 20;
  for (size_t n = 1; n <= 11; ++n) {
    const std::vector<int32_t> fine(n, 3);
    EXPECT_TRUE(both_rows_within(fine.data(), fine.data(), n, 0, kLast)) << n;
    std::vector<int32_t> edge(n, kLast);
    edge[0] = 0;
    EXPECT_TRUE(both_rows_within(edge.data(), fine.data(), n, 0, kLast)) << n;
    for (size_t at = 0; at < n; ++at) {
      for (int32_t bad : {-1, kLast + 1, INT32_MIN, INT32_MAX}) {
        std::vector<int32_t> off = fine;
        off[at] = bad;
        EXPECT_FALSE(both_rows_within(off.data(), fine.data(), n, 0, kLast)) << n << " " << at << " " << bad;
        EXPECT_FALSE(both_rows_within(fine.data(), off.data(), n, 0, kLast)) << n << " " << at << " " << bad;
      }
    }
  }
}

}  // namespace
