#include <gtest/gtest.h>

#include "tautomer_fixtures.hpp"
#include "tautomers/candidate.hpp"

namespace brevantis::tautomers {
namespace {

// A lent copy that perceived ring families hands them back to a live
// molecule without them; a live molecule that has them, a different graph
// or a different key keeps what it had.
TEST(TautomerRingLoan, RingFamiliesFlowBackOnlyToTheSameGraph) {
  const auto phenol = testing::read("Oc1ccccc1");
  auto lent = prepare_source_candidate(phenol.view());
  ASSERT_TRUE(lent.has_value());
  ASSERT_TRUE(holds_ring_families(lent->ring_info));

  TautomerCandidate live = lent->clone();
  live.ring_info = rings::RingInfo{};
  ASSERT_TRUE(reborrow("k", live, "k", *lent).has_value());
  EXPECT_TRUE(holds_ring_families(live.ring_info));
  EXPECT_EQ(live.ring_info.atom_rings.size(), lent->ring_info.atom_rings.size());

  TautomerCandidate untouched = lent->clone();
  untouched.ring_info = rings::RingInfo{};
  EXPECT_EQ(reborrow("k", untouched, "other", *lent).error(), TautomerRunError::ScoreCacheTargetMismatch{});
  EXPECT_FALSE(holds_ring_families(untouched.ring_info));

  const auto cresol = testing::read("Oc1ccccc1C");
  auto other = prepare_source_candidate(cresol.view());
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(lend_ring_cache(untouched.topology, untouched.ring_info, other->topology, &other->ring_info).error(),
            TautomerRunError::ScoreCacheTargetMismatch{});
  EXPECT_FALSE(holds_ring_families(untouched.ring_info));

  ASSERT_TRUE(lend_ring_cache(untouched.topology, untouched.ring_info, lent->topology, nullptr).has_value());
  EXPECT_FALSE(holds_ring_families(untouched.ring_info));
}

}  // namespace
}  // namespace brevantis::tautomers
