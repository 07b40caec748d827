#include "canon/refine/pair_counts.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>

namespace brevantis::canon {
namespace {

// The table grows several times from its smallest size while counts go up
// and down, pairs falling to 0 leaving it (which moves later pairs of their
// probe runs back); every pair reads back as a map of the same updates holds
// it, `add` answers the count before, and pairs never entered (the two orders
// of one pair among them) read 0. A small id range keeps runs long.
TEST(PairCounts, AgreesWithAMapThroughGrowthAndRemoval) {
  // From the smallest table, and from tables sized for a given count (sizes
  // that are not powers of two, where probe runs wrap around the end).
  for (const auto& [spread, expected_pairs] :
       {std::pair{300u, 0u}, std::pair{40u, 0u}, std::pair{40u, 37u}, std::pair{300u, 1001u}}) {
    std::mt19937 rng(5);
    PairCounts counts;
    counts.reset(expected_pairs);
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> expected;
    for (int step = 0; step < 20000; ++step) {
      const uint32_t a = rng() % spread;
      const uint32_t b = rng() % 40 + 1000;
      uint32_t& kept = expected[{a, b}];
      const int32_t delta = kept > 0 && rng() % 2 == 0 ? -1 : 1;
      ASSERT_EQ(counts.add(a, b, delta), kept) << step;
      kept = static_cast<uint32_t>(static_cast<int32_t>(kept) + delta);
    }
    for (const auto& [pair, kept] : expected) {
      ASSERT_EQ(counts.get(pair.first, pair.second), kept);
      ASSERT_EQ(counts.get(pair.second, pair.first), 0u);
    }
    EXPECT_EQ(counts.get(5000, 5000), 0u);
  }
}

}  // namespace
}  // namespace brevantis::canon
