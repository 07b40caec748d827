#include "scratch/run_room.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <vector>

namespace brevantis::scratch {
namespace {

template <class Room>
bool lies_in(const Room& room, const void* p) {
  const auto* first = reinterpret_cast<const std::byte*>(&room);
  const auto* at = static_cast<const std::byte*>(p);
  return at >= first && at < first + sizeof(Room);
}

// Lists that fit take the room's own storage; one that outgrows it moves to
// the heap and keeps every value, beside a list still in the room.
TEST(RunRoom, ListsUseTheRoomUntilItIsFullThenTheHeap) {
  RunRoom<1024> room;
  std::pmr::vector<uint32_t> small(room.resource());
  std::pmr::vector<uint64_t> growing(room.resource());
  small.reserve(16);
  for (uint32_t i = 0; i < 16; ++i) small.push_back(i * 3);
  growing.reserve(8);
  EXPECT_TRUE(lies_in(room, small.data()));
  EXPECT_TRUE(lies_in(room, growing.data()));

  for (uint64_t i = 0; i < 5000; ++i) growing.push_back(i * i);
  EXPECT_FALSE(lies_in(room, growing.data()));
  for (uint64_t i = 0; i < 5000; ++i) ASSERT_EQ(growing[i], i * i);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(small[i], i * 3);
}

}  // namespace
}  // namespace brevantis::scratch
