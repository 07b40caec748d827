#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

#include "ringdecomposer/id_list.hpp"

namespace brevantis::ringdecomposer {
namespace {

std::vector<uint32_t> ids(const IdList& list) { return {list.begin(), list.end()}; }

std::vector<uint32_t> counting(size_t count, uint32_t first) {
  std::vector<uint32_t> out(count);
  std::iota(out.begin(), out.end(), first);
  return out;
}

TEST(IdList, HoldsItsIdsInPlaceOrOnTheHeapAcrossCopiesMovesAndGrowth) {
  // Counts on both sides of what fits in place.
  for (const size_t count : {size_t{0}, size_t{1}, IdList::kInPlace, IdList::kInPlace + 1, size_t{40}}) {
    const std::vector<uint32_t> want = counting(count, 7);
    IdList grown;
    for (uint32_t id : want) grown.push_back(id);
    EXPECT_EQ(ids(grown), want) << count;

    // A copy holds exactly its ids; a shrunk list keeps its storage and
    // zero-fills what it grows back into.
    IdList shrunk = grown;
    EXPECT_EQ(shrunk.capacity(), std::max(count, IdList::kInPlace)) << count;
    shrunk.resize(count / 2);
    EXPECT_EQ(shrunk.capacity(), std::max(count, IdList::kInPlace)) << count;
    shrunk.resize(count);
    std::vector<uint32_t> zeroed = want;
    std::fill(zeroed.begin() + static_cast<std::ptrdiff_t>(count / 2), zeroed.end(), 0u);
    EXPECT_EQ(ids(shrunk), zeroed) << count;

    // Moves leave the source empty and reusable, whichever storage it had.
    IdList moved = std::move(grown);
    EXPECT_EQ(ids(moved), want) << count;
    EXPECT_TRUE(grown.empty()) << count;
    grown.push_back(3);
    EXPECT_EQ(ids(grown), std::vector<uint32_t>{3}) << count;
    IdList target = {1, 2, 3, 4, 5, 6, 7, 8};
    target = std::move(moved);
    EXPECT_EQ(ids(target), want) << count;
    EXPECT_TRUE(target == want) << count;
    target = shrunk;
    EXPECT_EQ(ids(target), zeroed) << count;
  }
}

}  // namespace
}  // namespace brevantis::ringdecomposer
