/*
 * Checks that assigning valences to a molecule adds derived data and nothing else. The copying
 * form must return a molecule that still holds the source's topology, coordinate and property
 * blocks, and the in-place form must leave its receiver alone when it fails. The molecules are
 * parsed without sanitization, so they arrive with no valences and even an impossible valence can
 * be read.
 */
#include <gtest/gtest.h>

#include <vector>

#include "operations/molecule.hpp"
#include "operations/operation_errors.hpp"
#include "operations/perception/ops_valence.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace brevantis::operations {
namespace {

Molecule unsanitized(const char* smiles) {
  smiles::SmilesParseParams p;
  p.sanitize = false;
  p.remove_hs = false;
  auto m = Molecule::from_smiles_with_params(smiles, p);
  EXPECT_TRUE(m.has_value());
  return std::move(*m);
}

TEST(AssignValence, StoresValencesAndSharesTheGraphBlocks) {
  const Molecule source = unsanitized("CC(=O)[O-]");
  // Fills the descriptor cache first; otherwise the last check would compare two empty caches.
  ASSERT_TRUE(source.with_descriptor_query_cache(
      [](DescriptorQueryCache& c) { return *(c.crippen_logp_total = 1.0); }));
  auto result = source.with_assigned_valence_with_params(ValenceParams{});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(result->blocks().topology, source.blocks().topology);
  EXPECT_EQ(result->blocks().coordinates, source.blocks().coordinates);
  EXPECT_EQ(result->blocks().properties, source.blocks().properties);
  const valence::ValenceCache* valences = result->derived_cache().valid_valence_cache();
  ASSERT_NE(valences, nullptr);
  // Bond orders are summed per atom: the carboxyl carbon has 1 + 2 + 1 = 4 and the charged oxygen
  // 1. Only the methyl carbon is short of four, by 3 hydrogens.
  EXPECT_EQ(valences->explicit_valence, (std::vector<int32_t>{1, 4, 2, 1}));
  EXPECT_EQ(valences->implicit_hydrogens, (std::vector<int32_t>{3, 0, 0, 0}));
  EXPECT_EQ(source.derived_cache().valid_valence_cache(), nullptr);
  EXPECT_EQ(result->descriptor_query_cache(), source.descriptor_query_cache());
}

TEST(AssignValence, StrictFailureLeavesTheReceiverAsItWas) {
  // The second carbon has six single bonds, which strict assignment refuses and non-strict
  // assignment accepts.
  Molecule receiver = unsanitized("CC(C)(C)(C)(C)C");
  const MoleculeBlocks before = receiver.blocks();

  auto copy = receiver.with_assigned_valence_with_params(ValenceParams{.strict = true});
  ASSERT_FALSE(copy.has_value());
  EXPECT_EQ(copy.error().kind(), "Valence");
  ASSERT_NE(copy.error().cause(), nullptr);
  EXPECT_EQ(copy.error().message(), "valence assignment failed: " + copy.error().cause()->message());

  ASSERT_FALSE(receiver.assign_valence_with_params_(ValenceParams{.strict = true}).has_value());
  EXPECT_EQ(receiver.blocks().derived_cache, before.derived_cache);
  EXPECT_EQ(receiver.blocks().topology, before.topology);

  ASSERT_TRUE(receiver.assign_valence_with_params_(ValenceParams{.strict = false}).has_value());
  EXPECT_NE(receiver.derived_cache().valid_valence_cache(), nullptr);
  EXPECT_EQ(receiver.blocks().topology, before.topology);
}

}  // namespace
}  // namespace brevantis::operations
