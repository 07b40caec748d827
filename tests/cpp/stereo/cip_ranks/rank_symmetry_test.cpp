#include "stereo/cip_ranks/rank_symmetry.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "../stereo_molecules.hpp"

namespace brevantis::stereo::cip_ranks {
namespace {

using testing::prepare;
using testing::Prepared;

CipRankInputs inputs_of(const Prepared& m) {
  std::vector<uint64_t> invariants;
  for (const model::Atom& atom : m.topology.atoms()) invariants.push_back(legacy_cip_invariant(atom));
  CipRankInputs inputs;
  EXPECT_TRUE(
      read_cip_rank_inputs(inputs, m.topology, m.valences.implicit_hydrogens, invariants, std::nullopt));
  return inputs;
}

// Whatever pair the proof takes, ranking ties; and the ties of symmetric
// rings and branches, which the first passes cannot settle, are proved.
TEST(CipRankSymmetry, ProvesOnlyTiesAndFindsSymmetricOnes) {
  struct Case {
    const char* smiles;
    size_t a, b;
    bool proved;
  };
  const Case cases[] = {
      {"OC1CCNCC1", 2, 6, true},  // the two arms of a ring seen from across it
      {"OC1CCNCC1", 3, 5, true},
      {"c1ccccc1C(O)C", 0, 4, true},                    // ortho carbons of a phenyl
      {"OC(c1ccccc1)c1ccccc1", 2, 8, true},             // two phenyls on one carbon
      {"Cc1cccc(C(C)O)c1", 2, 4, false},                // ring carbons the substituents set apart
      {"NC(CCCCCO)CCCCCN", 2, 8, false},                // arms that differ six bonds out
      {"C1CC2CCC1CC2", 0, 3, true},                     // bicycle
      {"Cc1cc(C)cc(C)c1", 1, 3, true},                  // a swap that moves the substituents too
      {"CC(C)(C)c1ccc(cc1)C(C)(C)C", 0, 11, true},      // methyls of tert-butyls at either end
      {"CC(C)(C)C", 0, 2, true},                        // twins
      {"[Na+].[Na+].[O-]C(=O)C(=O)[O-]", 0, 1, true},   // like atoms in separate pieces swap
      {"CCO.CCN", 0, 3, false},                         // like atoms in pieces that differ
  };
  for (const Case& c : cases) {
    const Prepared m = prepare(c.smiles);
    const CipRankInputs inputs = inputs_of(m);
    auto ranks = rank_atoms_by_cip_invariants(m.topology, m.valences);
    ASSERT_TRUE(ranks.has_value()) << c.smiles;
    EXPECT_EQ(proves_equal_rank(inputs, c.a, c.b), c.proved) << c.smiles << " atoms " << c.a << ", " << c.b;
    for (size_t a = 0; a < ranks->size(); ++a) {
      for (size_t b = 0; b < ranks->size(); ++b) {
        if (proves_equal_rank(inputs, a, b)) {
          EXPECT_EQ((*ranks)[a], (*ranks)[b]) << c.smiles << " " << a << ", " << b;
        }
      }
    }
  }
}

// A proof leaves its rows unmapped for the next one over the same inputs:
// the answers over a molecule's pairs, every pair asked of one set of
// inputs, are the same before and after proofs over larger and smaller
// molecules, swaps closed as chains among them.
TEST(CipRankSymmetry, AnswersDoNotDependOnEarlierProofs) {
  const char* const molecules[] = {"Cc1cc(C)cc(C)c1", "C1CC2CCC1CC2", "OC(c1ccccc1)c1ccccc1CCCCCCCC",
                                   "CC(C)(C)C"};
  auto answers = [](const Prepared& m) {
    const CipRankInputs inputs = inputs_of(m);
    std::vector<bool> out;
    for (size_t a = 0; a < inputs.atom_count(); ++a) {
      for (size_t b = 0; b < inputs.atom_count(); ++b) out.push_back(proves_equal_rank(inputs, a, b));
    }
    return out;
  };
  std::vector<std::vector<bool>> first;
  for (const char* smiles : molecules) first.push_back(answers(prepare(smiles)));
  for (size_t k = std::size(molecules); k-- > 0;)
    EXPECT_EQ(answers(prepare(molecules[k])), first[k]) << molecules[k];
}

// The proofs over one molecule's inputs share one budget, spent here by
// proofs that walk long arms alike up to their ends and fail: once it is
// spent they claim nothing new, so that the caller ranks instead of proving
// pair after pair. What earlier maps proved is still answered.
TEST(CipRankSymmetry, ProofsOfOneMoleculeShareABoundedBudget) {
  constexpr size_t kArm = 100;
  const std::string smiles =
      "OC(c1ccccc1)c1ccccc1.NC(" + std::string(kArm, 'C') + "O)" + std::string(kArm, 'C') + "N";
  const Prepared m = prepare(smiles);
  const CipRankInputs inputs = inputs_of(m);
  ASSERT_EQ(inputs.atom_count(), 18 + 2 * kArm);
  // The two phenyls swap; the map pairs each ortho carbon of one with one of
  // the other, but not the two of one ring.
  EXPECT_TRUE(proves_equal_rank(inputs, 2, 8));
  EXPECT_TRUE(proves_equal_rank(inputs, 3, 9) || proves_equal_rank(inputs, 3, 13));
  const size_t first_arm = 16;
  const size_t second_arm = 17 + kArm;
  size_t asked = 0;
  for (; asked < kArm && inputs.symmetry_work_left > 0; ++asked)
    EXPECT_FALSE(proves_equal_rank(inputs, first_arm + asked, second_arm + asked)) << asked;
  EXPECT_EQ(inputs.symmetry_work_left, 0u);
  EXPECT_LT(asked, kArm);
  EXPECT_TRUE(proves_equal_rank(inputs, 2, 8));
  EXPECT_FALSE(proves_equal_rank(inputs, 3, 7));
  // Fresh inputs prove what the spent ones no longer do.
  EXPECT_TRUE(proves_equal_rank(inputs_of(m), 3, 7));
}

}  // namespace
}  // namespace brevantis::stereo::cip_ranks
