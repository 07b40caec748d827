#include <gtest/gtest.h>

#include <vector>

#include "scratch/scratch_lease.hpp"

namespace brevantis {
namespace {

struct Buffers {
  std::vector<int> values;
};

struct CountedBuffers {
  std::vector<char> bytes;
  size_t held_bytes() const { return bytes.capacity(); }
};

// The thread's buffers come back to the next lease; a lease taken while
// another is held (a nested run) gets buffers of its own, so the two never
// write into each other.
TEST(ScratchLease, NestedLeasesGetBuffersOfTheirOwn) {
  const Buffers* outer_buffers = nullptr;
  {
    ScratchLease<Buffers> outer(10);
    outer_buffers = &outer.get();
    outer.get().values.assign({1, 2, 3});
    {
      ScratchLease<Buffers> inner(10);
      EXPECT_NE(&inner.get(), outer_buffers);
      EXPECT_TRUE(inner.get().values.empty());
      inner.get().values.assign({7});
    }
    EXPECT_EQ(outer.get().values, (std::vector<int>{1, 2, 3}));
  }
  ScratchLease<Buffers> next(10);
  EXPECT_EQ(&next.get(), outer_buffers);
  EXPECT_EQ(next.get().values, (std::vector<int>{1, 2, 3}));
}

// Buffers grown for a very large run are let go, by the size the lease was
// taken for or by the bytes a scratch counts itself.
TEST(ScratchLease, LargeBuffersAreNotKept) {
  {
    ScratchLease<Buffers> lease(ScratchLease<Buffers>::kKeptSize + 1);
    lease.get().values.resize(100);
  }
  EXPECT_EQ(ScratchLease<Buffers>(1).get().values.capacity(), 0u);

  {
    ScratchLease<CountedBuffers> lease(1);
    lease.get().bytes.resize(ScratchLease<CountedBuffers>::kKeptBytes + 1);
  }
  EXPECT_EQ(ScratchLease<CountedBuffers>(1).get().bytes.capacity(), 0u);
  {
    ScratchLease<CountedBuffers> lease(1);
    lease.get().bytes.resize(64);
  }
  EXPECT_GE(ScratchLease<CountedBuffers>(1).get().bytes.capacity(), 64u);
}

}  // namespace
}  // namespace brevantis
