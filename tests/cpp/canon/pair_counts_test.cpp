#include "canon/pair_counts.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>

namespace brevantis::canon {
namespace {

// The table grows several times from its smallest size while counts go up
// and down; every pair reads back as a map of the same updates holds it, and
// pairs never entered (the two orders of one pair among them) read 0.
TEST(PairCounts, AgreesWithAMapThroughGrowth) {
  std::mt19937 rng(5);
  PairCounts counts;
  counts.reset(0);
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> expected;
  for (int step = 0; step < 20000; ++step) {
    const uint32_t a = rng() % 300;
    const uint32_t b = rng() % 40 + 1000;
    uint32_t& kept = expected[{a, b}];
    uint32_t& count = counts.at(a, b);
    if (kept > 0 && rng() % 3 == 0) {
      --kept;
      --count;
    } else {
      ++kept;
      ++count;
    }
  }
  for (const auto& [pair, kept] : expected) {
    ASSERT_EQ(counts.get(pair.first, pair.second), kept);
    ASSERT_EQ(counts.get(pair.second, pair.first), 0u);
  }
  EXPECT_EQ(counts.get(5000, 5000), 0u);
}

}  // namespace
}  // namespace brevantis::canon
