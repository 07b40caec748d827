#include "canon/refine/branch_free.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace brevantis::canon {
namespace {

// The masks pick as the branches they replace do, at the extremes of the
// range too (all bits set, none) and for equal values.
TEST(BranchFree, ChoosesAndOrdersAsTheBranches) {
  const uint32_t values[] = {0, 1, 2, 0x7FF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000, UINT32_MAX};
  for (uint32_t x : values) {
    for (uint32_t y : values) {
      EXPECT_EQ(choose(true, x, y), x);
      EXPECT_EQ(choose(false, x, y), y);
      uint32_t hi = x;
      uint32_t lo = y;
      order_descending(hi, lo);
      EXPECT_EQ(hi, std::max(x, y)) << x << " " << y;
      EXPECT_EQ(lo, std::min(x, y)) << x << " " << y;
    }
  }
}

}  // namespace
}  // namespace brevantis::canon
