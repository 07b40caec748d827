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

// The owned copy holds what the view showed, absent parts staying absent,
// and lives on after the candidate it was made from.
TEST(TautomerOwnedView, CopiesTheViewAndOutlivesIt) {
  std::shared_ptr<const OwnedTautomerMolecule> with_rings;
  std::shared_ptr<const OwnedTautomerMolecule> bare;
  {
    const auto phenol = testing::read("Oc1ccccc1");
    auto candidate = prepare_source_candidate(phenol.view());
    ASSERT_TRUE(candidate.has_value());
    model::CoordinateBlock coordinates;
    coordinates.conformers_2d.push_back({3, std::vector<model::Point2D>(7), {}});
    with_rings = TautomerMoleculeView::of(*candidate, &coordinates).to_owned();
    bare = phenol.view().to_owned();
    EXPECT_TRUE(holds_ring_families(candidate->ring_info));
  }
  ASSERT_TRUE(with_rings->ring_info.has_value());
  EXPECT_TRUE(holds_ring_families(*with_rings->ring_info));
  ASSERT_TRUE(with_rings->valences.has_value());
  EXPECT_EQ(with_rings->valences->explicit_valence.size(), 7u);
  ASSERT_EQ(with_rings->coordinates.conformers_2d.size(), 1u);
  EXPECT_EQ(with_rings->coordinates.conformers_2d[0].id, 3u);
  EXPECT_EQ(with_rings->topology.atom_count(), 7u);

  EXPECT_FALSE(bare->ring_info.has_value());
  EXPECT_FALSE(bare->valences.has_value());
  EXPECT_TRUE(bare->coordinates.conformers_2d.empty());
  auto key = tautomer_key(bare->topology, bare->properties);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(*key, testing::key_of("Oc1ccccc1"));
}

}  // namespace
}  // namespace brevantis::tautomers
