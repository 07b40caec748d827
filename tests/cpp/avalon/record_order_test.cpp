#include <gtest/gtest.h>

#include <numeric>

#include "avalon/record_order.hpp"
#include "avalon_fixtures.hpp"

namespace brevantis::avalon {
namespace {

using testing::fingerprint;
using testing::record_of;

// Ranks that turn the atom order round: the most other order there is.
std::vector<uint32_t> reversed_ranks(size_t n) {
  std::vector<uint32_t> ranks(n);
  std::iota(ranks.rbegin(), ranks.rend(), 0u);
  return ranks;
}

struct CycleCase {
  const char* name;
  const char* smiles;
  bool shared;
};

TEST(AvalonRecordOrder, ABondOnTwoCyclesIsFoundAndWithoutOneTheOrderChangesNoBit) {
  const CycleCase cases[] = {
      {"chain", "CCOC(=O)N", false},
      {"lone ring", "c1ccccc1CC(=O)O", false},
      {"rings apart", "C1CC1C(=O)Nc1ccncc1", false},
      {"spiro rings", "O=C(O)C1OC12CCCCC2", false},
      {"fused rings", "c1ccc2ccccc2c1", true},
      {"bridged rings", "C1CC2CCC1C2", true},
      {"two fused five-rings", "Cc1c(C)n2c(=O)n(-c3ccccc3)c(=O)n2c1=O", true},
  };
  for (const CycleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const AvalonMolecule m = record_of(c.smiles);
    EXPECT_EQ(some_bond_on_two_cycles(m), c.shared);
    if (c.shared) continue;
    AvalonMolecule turned = m;
    reorder_record(turned, reversed_ranks(m.atoms.size()));
    EXPECT_EQ(fingerprint(turned), fingerprint(m));
  }
}

TEST(AvalonRecordOrder, RenumbersBondEndsAndSortsBondsByThem) {
  // The walk from N (rank 0) reaches O (rank 1) before C (rank 2).
  AvalonMolecule m = testing::record({"C", "N", "O"}, {{1, 2, 1}, {2, 3, 2}});
  reorder_record(m, std::vector<uint32_t>{2, 0, 1});
  ASSERT_EQ(m.atoms.size(), 3u);
  EXPECT_EQ(m.atoms[0].atom_symbol, "N");
  EXPECT_EQ(m.atoms[2].atom_symbol, "C");
  ASSERT_EQ(m.bonds.size(), 2u);
  EXPECT_EQ(m.bonds[0].atoms, (std::array<int32_t, 2>{1, 2}));  // N=O
  EXPECT_EQ(m.bonds[0].bond_type, 2);
  EXPECT_EQ(m.bonds[1].atoms, (std::array<int32_t, 2>{1, 3}));  // C-N
  // Ranks that are no permutation of the atoms leave the record alone.
  AvalonMolecule kept = m;
  reorder_record(kept, std::vector<uint32_t>{0, 0, 1});
  EXPECT_EQ(kept.atoms[0].atom_symbol, "N");
  EXPECT_EQ(kept.bonds[1].atoms, (std::array<int32_t, 2>{1, 3}));
}

}  // namespace
}  // namespace brevantis::avalon
