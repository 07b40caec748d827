#include "canon/refine/class_lists.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace brevantis::canon {
namespace {

// A list's values, in ascending order: a list is a set to its readers.
std::vector<uint32_t> drained(ClassLists& lists, uint32_t list) {
  std::vector<uint32_t> out;
  lists.drain(list, [&](uint32_t v) { out.push_back(v); });
  std::sort(out.begin(), out.end());
  return out;
}

// Lists sharing one pool keep their values apart through filtering (first,
// middle and last values dropped) and through the reuse of the nodes given
// up.
TEST(ClassLists, ListsKeepTheirValuesThroughFilteringAndReuse) {
  ClassLists lists;
  lists.reset(3);
  for (uint32_t v = 0; v < 10; ++v) lists.push(v % 3, v);
  lists.filter(0, [](uint32_t v) { return v != 0 && v != 6; });  // the oldest and a middle one go
  lists.filter(1, [](uint32_t v) { return v != 7; });            // the newest goes
  lists.push(1, 20);
  lists.filter(2, [](uint32_t) { return false; });
  lists.push(2, 21);  // an emptied list takes values again
  lists.push(0, 22);
  EXPECT_EQ(drained(lists, 0), (std::vector<uint32_t>{3, 9, 22}));
  EXPECT_EQ(drained(lists, 1), (std::vector<uint32_t>{1, 4, 20}));
  EXPECT_EQ(drained(lists, 2), (std::vector<uint32_t>{21}));
  EXPECT_TRUE(drained(lists, 0).empty());
  // Every node is free again: a refill of all lists in turns reads back.
  for (uint32_t v = 0; v < 30; ++v) lists.push(2 - v % 3, 100 + v);
  EXPECT_EQ(drained(lists, 2), (std::vector<uint32_t>{100, 103, 106, 109, 112, 115, 118, 121, 124, 127}));
  lists.reset(1);
  EXPECT_TRUE(drained(lists, 0).empty());
}

}  // namespace
}  // namespace brevantis::canon
