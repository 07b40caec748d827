#include "core/canon_ring_counts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/rings_sssr.hpp"
#include "smiles/parse.hpp"

namespace brevantis::core::rings {
namespace {

model::TopologyBlock parse(const std::string& text) {
  smiles::SmilesParseParams params;
  params.sanitize = false;
  auto parts = smiles::parse_smiles(text, params, false);
  EXPECT_TRUE(parts) << text;
  return parts ? std::move(parts->topology) : model::TopologyBlock::empty();
}

// The counts taken by blocks agree with the full smallest-ring search on
// every kind of ring system: none, single rings, spiro and linked rings,
// fused, bridged and cage systems, rings closed only through bonds that do
// not count, and repeated ring systems (the second found in the memo).
TEST(SmallestRingCounts, MatchTheFullSearch) {
  const std::string cases[] = {
      "CCCC(C)C",
      "C1CCCCC1",
      "C1CC12CC2",
      "c1ccccc1-c1ccccc1",
      "c1ccc2ccccc2c1",
      "c1ccc2cc3ccccc3cc2c1",
      "C1CC2CCC1CC2",
      "C12C3C4C1C5C2C3C45",
      "C1CC2CC3CC1CC(C2)C3",
      "O=C1O[Al]23(OC1=O)(OC(=O)C(=O)O2)OC(=O)C(=O)O3",
      "C1CC[N]2->[Cu]<-[N]1CC2",
      "C1CCC2CC3CCCCC3CC2C1.c1ccc2ccccc2c1.C1CCC2CC3CCCCC3CC2C1",
      "CC1CCC2(CC1)OCC1(CCOC1)O2",
      "c1cc2ccc3cccc4ccc(c1)c2c34",
  };
  for (const std::string& text : cases) {
    const model::TopologyBlock t = parse(text);
    auto full = ring_info_with_sssr(t.atom_count(), t.bonds(), t.bond_count(), t.adjacency());
    ASSERT_TRUE(full) << text;
    std::vector<uint32_t> expected(t.atom_count());
    for (size_t a = 0; a < expected.size(); ++a) expected[a] = static_cast<uint32_t>(full->num_atom_rings(a));
    auto counts = sssr_atom_ring_counts(t);
    ASSERT_TRUE(counts) << text;
    EXPECT_EQ(*counts, expected) << text;
  }
}

// A ring of many thousand atoms is one block: counted without the full
// search, every atom once.
TEST(SmallestRingCounts, LongSingleRing) {
  std::string text = "C1";
  for (int i = 0; i < 20000; ++i) text += "C";
  text += "1";
  auto counts = sssr_atom_ring_counts(parse(text));
  ASSERT_TRUE(counts);
  EXPECT_EQ(*counts, std::vector<uint32_t>(20001, 1));
}

}  // namespace
}  // namespace brevantis::core::rings
