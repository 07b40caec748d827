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
  EXPECT_EQ(ends[0].across, std::vector<AtomId>{AtomId(5)});
  EXPECT_EQ(ends[1].tied, AtomId(5));
  EXPECT_EQ(ends[1].across, std::vector<AtomId>{AtomId(2)});
  EXPECT_TRUE(are_ring_partners(ends[0], ends[1]));
  EXPECT_FALSE(are_ring_partners(ends[0], ends[0]));
}

// The one-atom bridge of bicyclo[3.3.1]nonane lies on two six-membered
// rings, across from C3 on one and from C7 on the other: whichever ring is
// listed first, the 3,9-diylidene pair is found, in either atom order.
TEST(RingPairs, CagePairsOnEveryEvenRing) {
  for (const char* smiles : {"CC=C1C2CC(=CC)CC1CCC2", "CC=C1C2CCCC1CC(=CC)C2", "C1CC2CC(=CC)CC(C1)C2=CC"}) {
    const auto ends = ring_pair_ends(prepare(smiles));
    ASSERT_EQ(ends.size(), 2u) << smiles;
    const auto bridge = ends[0].across.size() == 2 ? ends[0] : ends[1];
    const auto three = ends[0].across.size() == 2 ? ends[1] : ends[0];
    EXPECT_EQ(bridge.across.size(), 2u) << smiles;
    EXPECT_EQ(three.across, std::vector<AtomId>{bridge.tied}) << smiles;
    EXPECT_TRUE(are_ring_partners(bridge, three)) << smiles;
    EXPECT_TRUE(are_ring_partners(three, bridge)) << smiles;
  }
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
