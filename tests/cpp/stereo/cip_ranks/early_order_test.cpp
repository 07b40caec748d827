#include "stereo/cip_ranks/early_order.hpp"

#include <gtest/gtest.h>

#include <compare>
#include <vector>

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
      "CC(CC(C)CO)CC(C)CN",          // second-pass neighbours sorted by what they see
      "OCC(CO)C(CC)C(CO)CO",         // second-pass runs of one rank merged
  };
  size_t decided = 0;
  for (const char* smiles : molecules) {
    Prepared m = prepare(smiles);
    auto ranks = rank_atoms_by_cip_invariants(m.topology, m.valences);
    ASSERT_TRUE(ranks.has_value()) << smiles;
    CipRankInputs inputs;
    auto deferred = deferrable_cip_ranks(inputs, m.topology, m.valences);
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

// The tie question answers exactly as the early order's equality does,
// pairs it screens out by what the first pass reads included; asked of
// several atoms, it also tells apart pairs that only later passes do.
TEST(CipEarlyOrder, TieQuestionAgreesWithTheEarlyOrder) {
  const char* const molecules[] = {
      "CC(O)CC",                    // neighbours with different hydrogens
      "CCC(C)CC",                   // two ethyls tie; methyl against them
      "CC(CCO)CCN",                 // arms alike in the first pass only
      "OC(C(C)C)C(C)(C)C",          // isopropyl against tert-butyl
      "CC(C=C)CC",                  // same hydrogens, different bond weights
      "CC(CN)CO",                   // same weights, different neighbours
      "CC1CCC(C(F)(F)F)CC1",        // ring atoms tied by symmetry
      "C1CCC(C)(C)CC1",             // a symmetric ring pair asked before twin methyls
      "C12CC(C1)C2",                // twin bridges, two neighbours each
      "C1CC(C)C1",                  // ring twins across a four-membered ring
      "CP(=O)(O)CC(N)C(=O)O",       // phosphoryl double bond weighing once
      "c1ccc2ccccc2c1C[C@H](N)C=O",  // aromatic atoms alike well beyond the first pass
      "OCCCCC(C)CCCCN",              // arms told apart four bonds out
      "CC1CCC(O)CCC(N)CC1",          // ring arms told apart three bonds out
      "CCCCCCCCCCC(C)CCCCCCCCCO",    // arms alike past the passes the later screen reads
  };
  size_t screened = 0;
  size_t later = 0;
  for (const char* smiles : molecules) {
    Prepared m = prepare(smiles);
    CipRankInputs inputs;
    auto deferred = deferrable_cip_ranks(inputs, m.topology, m.valences);
    ASSERT_TRUE(deferred.has_value() && *deferred != nullptr) << smiles;
    auto ranks = rank_atoms_by_cip_invariants(m.topology, m.valences);
    ASSERT_TRUE(ranks.has_value()) << smiles;
    const CipRankInputs& in = (*deferred)->unshared_inputs();
    for (size_t a = 0; a < in.atom_count(); ++a) {
      for (size_t b = 0; b < in.atom_count(); ++b) {
        const auto order = order_before_ranking(in, a, b);
        const auto tie = ties_before_ranking(in, a, b);
        ASSERT_EQ(tie.has_value(), order.has_value()) << smiles << " atoms " << a << ", " << b;
        if (!tie) continue;
        EXPECT_EQ(*tie, *order == 0) << smiles << " atoms " << a << ", " << b;
        EXPECT_EQ(*tie, (*ranks)[a] == (*ranks)[b]) << smiles << " atoms " << a << ", " << b;
        if (!*tie && in.invariants()[a] == in.invariants()[b]) ++screened;
      }
    }
    // Asked of each atom's neighbours at once, the question adds the later
    // passes; wherever it answers, it answers as the ranks do.
    for (size_t a = 0; a < in.atom_count(); ++a) {
      std::vector<size_t> around;
      for (const CipRankInputs::Slot& slot : in.slots_of(a)) around.push_back(slot.neighbor);
      bool tied = false;
      bool pairwise_known = true;
      for (size_t i = 0; i < around.size(); ++i) {
        for (size_t j = i + 1; j < around.size(); ++j) {
          tied = tied || (*ranks)[around[i]] == (*ranks)[around[j]];
          const auto pair = ties_before_ranking(in, around[i], around[j]);
          pairwise_known = pairwise_known && pair.has_value();
        }
      }
      const size_t proof_work = in.symmetry_work_left;
      const auto any = any_tie_before_ranking(in, around);
      // The later screen keeps its passes for the next question over the
      // same inputs: inputs asked nothing yet, left the same proof work,
      // answer alike.
      CipRankInputs fresh;
      ASSERT_TRUE(read_cip_inputs_with_empty_stores(fresh, m.topology, m.valences, std::nullopt)) << smiles;
      fresh.symmetry_work_left = proof_work;
      EXPECT_EQ(any_tie_before_ranking(fresh, around), any) << smiles << " atom " << a;
      if (!any) continue;
      EXPECT_EQ(*any, tied) << smiles << " atom " << a;
      if (!*any && !pairwise_known) ++later;
    }
  }
  EXPECT_GT(screened, 0u);
  EXPECT_GT(later, 0u);
}

}  // namespace
}  // namespace brevantis::stereo::cip_ranks
