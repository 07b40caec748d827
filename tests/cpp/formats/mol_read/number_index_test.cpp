#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "formats/mol_read/number_index.hpp"

namespace brevantis::formats::mol_read {
namespace {

// The index against an ordered map, each key entered with the next position:
// keys in runs, in steps, at the ends of the range and repeated, through
// growths and a reservation of the table. Every lookup is checked after each
// phase, so the numbered run is checked alone and after it left for the
// table.
TEST(NumberIndex, AgreesWithAnOrderedMap) {
  NumberIndex index;
  std::map<uint64_t, uint32_t> expected;
  uint32_t position = 0;
  auto add = [&](uint64_t key) {
    const bool fresh = expected.emplace(key, position).second;
    EXPECT_EQ(index.insert(key, position), fresh) << key;
    ++position;
  };
  auto agrees = [&](std::vector<uint64_t> missing) {
    EXPECT_EQ(index.size(), expected.size());
    for (const auto& [key, first] : expected) EXPECT_EQ(index.find(key), first) << key;
    for (const uint64_t key : missing) EXPECT_FALSE(index.find(key).has_value()) << key;
  };
  index.reserve(100);
  for (uint64_t k = 1; k <= 3000; ++k) add(k);
  agrees({0, 3001, uint64_t{1} << 32, ~uint64_t{0}});
  add(3000);
  agrees({0, 3001, 5000});
  index.reserve(6000);
  for (uint64_t k = 0; k < 2000; ++k) add(k * 1024);
  for (uint64_t k = 0; k < 500; ++k) add((uint64_t{k} << 32) | (k + 1));
  add(0xFFFFFFFFull);
  add(~uint64_t{0});
  add(7);
  agrees({3001, 5000, uint64_t{1} << 40, 0xFFFFFFFE});
  EXPECT_FALSE(NumberIndex().find(0).has_value());
  EXPECT_FALSE(NumberIndex().find(1).has_value());
}

// A key that continues the numbering but names another position is no part
// of the run: every key keeps the position it was entered with.
TEST(NumberIndex, KeepsPositionsThatBreakTheNumbering) {
  NumberIndex index;
  EXPECT_TRUE(index.insert(1, 0));
  EXPECT_TRUE(index.insert(2, 5));
  EXPECT_TRUE(index.insert(3, 2));
  EXPECT_EQ(index.find(1), 0u);
  EXPECT_EQ(index.find(2), 5u);
  EXPECT_EQ(index.find(3), 2u);
  EXPECT_FALSE(index.find(4).has_value());
  EXPECT_EQ(index.size(), 3u);
}

}  // namespace
}  // namespace brevantis::formats::mol_read
