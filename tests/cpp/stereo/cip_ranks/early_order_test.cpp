#include "stereo/cip_ranks/early_order.hpp"

#include <gtest/gtest.h>

#include <compare>

#include "../stereo_molecules.hpp"
#include "stereo/cip_ranks/deferred_cip_ranks.hpp"

namespace brevantis::stereo::cip_ranks {
namespace {

using testing::prepare;
using testing::Prepared;

// Wherever the early order speaks, it is the order of the final ranks, ties
// included.
TEST(CipEarlyOrder, AgreesWithTheFinalRanksWhereverItDecides) {
  const char* const molecules[] = {
      "CC(O)CC",                     // first-sphere differences
      "CCC(C)CC",                    // two ethyls: equal to the end
      "CC(CCO)CCN",                  // arms that differ only two bonds out
      "OC(C(C)C)C(C)(C)C",           // isopropyl against tert-butyl
      "[2H]C([H])(F)Cl",             // isotopes and hydrogens
      "CP(=O)(O)CC(N)C(=O)O",        // phosphoryl double bond weighing once
      "C1CC2CCC1C2",                 // symmetric bicycle
      "c1ccc2ccccc2c1C[C@H](N)C=O",  // ring atoms tied far beyond the first sphere
      "[CH3:1]C([CH3:2])O",          // atom maps
      "C[N+]([O-])(C)CC=CC",         // charges and a double bond
      "CC1CCC(C(F)(F)F)CC1",         // ring atoms tied by symmetry, twin fluorines
      "CC(C)(C)S(=O)(=O)N1CCOCC1",   // twin methyls and oxygens
      "CCCC",                        // too small for a second pass to run
  };
  size_t decided = 0;
  for (const char* smiles : molecules) {
    Prepared m = prepare(smiles);
    auto ranks = rank_atoms_by_cip_invariants(m.topology, m.valences);
    ASSERT_TRUE(ranks.has_value()) << smiles;
    auto deferred = defer_cip_rank_properties(m.topology, m.valences);
    ASSERT_TRUE(deferred.has_value() && *deferred != nullptr) << smiles;
    const size_t n = ranks->size();
    for (size_t a = 0; a < n; ++a) {
      for (size_t b = 0; b < n; ++b) {
        const auto early = (*deferred)->order(a, b);
        if (!early) continue;
        ++decided;
        EXPECT_EQ(*early, (*ranks)[a] <=> (*ranks)[b]) << smiles << " atoms " << a << ", " << b;
      }
    }
    // Once ranked, every pair is decided by the ranks.
    EXPECT_EQ((*deferred)->ranks(), *ranks) << smiles;
    for (size_t a = 0; a < n; ++a) EXPECT_TRUE((*deferred)->order(a, (a + 1) % n).has_value()) << smiles;
  }
  EXPECT_GT(decided, 0u);
}

}  // namespace
}  // namespace brevantis::stereo::cip_ranks
