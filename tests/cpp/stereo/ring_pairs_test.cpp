#include "stereo/ring_pairs.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "stereo_molecules.hpp"

namespace brevantis::stereo {
namespace {

using testing::prepare;

// Atoms tie when their elements do; the ranks callers pass behave alike on
// these all-carbon rings.
auto same_element(const model::TopologyBlock& topology) {
  return [&topology](AtomId a, AtomId b) -> std::expected<bool, int> {
    return topology.atom(a).element == topology.atom(b).element;
  };
}

// Each double bond's ring-pair end, at whichever end has one.
std::vector<RingPairEnd> ring_pair_ends(const testing::Prepared& m) {
  std::vector<RingPairEnd> out;
  for (const model::Bond& bond : m.topology.bonds()) {
    for (const AtomId end : {bond.begin, bond.end}) {
      const auto found = ring_pair_end(m.topology, m.rings, bond, end, same_element(m.topology));
      EXPECT_TRUE(found.has_value());
      if (*found) out.push_back(**found);
    }
  }
  return out;
}

TEST(RingPairs, BisYlideneRingPairsAcrossTheRing) {
  const auto m = prepare("CC=C1CCC(=CC)CC1");
  const auto ends = ring_pair_ends(m);
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0].tied, AtomId(2));
  EXPECT_EQ(ends[0].across, AtomId(5));
  EXPECT_EQ(ends[1].tied, AtomId(5));
  EXPECT_EQ(ends[1].across, AtomId(2));
  EXPECT_TRUE(are_ring_partners(ends[0], ends[1]));
  EXPECT_FALSE(are_ring_partners(ends[0], ends[0]));
}

TEST(RingPairs, NoPairEnd) {
  for (const char* smiles : {
           "CC=C1CCCC1",           // odd ring: no atom across
           "C1CCC=CC1",            // the double bond lies in a small ring
           "C1CCC(=C2CCCCC2)CC1",  // tied at both ends
       }) {
    EXPECT_TRUE(ring_pair_ends(prepare(smiles)).empty()) << smiles;
  }
}

TEST(RingPairs, RankFailurePropagates) {
  const auto m = prepare("CC=C1CCC(=CC)CC1");
  const model::Bond& bond = m.topology.bonds()[1];
  const auto found =
      ring_pair_end(m.topology, m.rings, bond, AtomId(2),
                    [](AtomId, AtomId) -> std::expected<bool, int> { return std::unexpected(7); });
  ASSERT_FALSE(found.has_value());
  EXPECT_EQ(found.error(), 7);
}

}  // namespace
}  // namespace brevantis::stereo
