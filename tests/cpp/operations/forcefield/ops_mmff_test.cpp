/*
 * Runs the MMFF optimization on an ethanol molecule whose derived validity bits are chosen by the
 * test, then checks which derived states the result carries. The ethanol helper builds the source
 * by swapping the coordinate and derived-cache blocks of a fixture molecule, and optimized runs
 * the operation and takes the molecule out of its result. One test compares validity bits before
 * and after, the other feeds a result back in and compares block pointers.
 */
#include "operations/forcefield/ops_forcefield.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "../../forcefield/uff_fixtures.hpp"
#include "operations/operation_errors.hpp"

namespace brevantis::operations {
namespace {

namespace uff_testing = forcefield::uff::testing;

// Both sources in the first test start with these bits set, so finding them absent afterwards
// shows that the operation cleared them.
constexpr DerivedState kFlagOnlyCoordinateStates =
    kEmbeddedCoordinatesState | kCoordinatesState | kStereoPerceptionState;

// Ethanol with one 3D conformer and the given derived validity; ring slot A
// holds its record whether or not bit 0 says it is valid.
Molecule ethanol(DerivedState validity) {
  uff_testing::Molecule base("[H]C([H])([H])C([H])([H])O[H]");
  MoleculeBlocks blocks = base.mol.blocks();
  model::CoordinateBlock coordinates;
  coordinates.conformers_3d.push_back({0, true, base.rows, {}});
  blocks.coordinates = std::make_shared<const model::CoordinateBlock>(std::move(coordinates));
  DerivedCache derived = base.mol.derived_cache().clone();
  derived.validity = validity;
  blocks.derived_cache = std::make_shared<const DerivedCache>(std::move(derived));
  return Molecule::from_block_set(std::move(blocks));
}

Molecule optimized(const Molecule& source) {
  auto result = with_mmff_optimized_with_params(source, {});
  EXPECT_TRUE(result.has_value()) << result.error().message();
  return std::move(result->molecule);
}

TEST(MmffOptimizationOperation, DerivedStateFollowsTheDeclaration) {
  struct Case {
    const char* name;
    DerivedState source_validity;
  };
  // The first source has no ring bit set, so valid ring info in its result must come from the
  // operation itself; the second starts with both ring bits set.
  for (const Case& c :
       {Case{"rings perceived by the typing", kValenceCache | kFlagOnlyCoordinateStates},
        Case{"cached rings", kRingInfo | kRingFamilies | kValenceCache | kFlagOnlyCoordinateStates}}) {
    const Molecule source = ethanol(c.source_validity);
    const Molecule result = optimized(source);
    const DerivedCache& derived = result.derived_cache();
    EXPECT_TRUE(derived.is_valid(kRingInfo | kAromaticity)) << c.name;
    EXPECT_EQ(derived.validity & (kValenceCache | kFlagOnlyCoordinateStates), kNoDerivedStates) << c.name;
    EXPECT_FALSE(derived.valence_cache.has_value()) << c.name;
    // Ring families are neither gained nor lost: invalid stays invalid in the first case, valid
    // stays valid in the second.
    EXPECT_EQ(derived.is_valid(kRingFamilies), source.derived_cache().is_valid(kRingFamilies)) << c.name;
    ASSERT_NE(derived.valid_ring_info_a(), nullptr) << c.name;
    EXPECT_EQ(derived.valid_ring_info_a()->atom_members.size(), result.topology().atom_count()) << c.name;
  }
}

TEST(MmffOptimizationOperation, ARunOnItsOwnResultSharesWhatItLeftAsItWas) {
  const Molecule first = optimized(ethanol(kValenceCache));
  ASSERT_NE(first.properties().props.get("_MMFFSanitized"), nullptr);
  const Molecule second = optimized(first);
  // These are shared pointers, so equality means the very same block, not an equal copy.
  EXPECT_EQ(second.blocks().topology, first.blocks().topology);
  EXPECT_EQ(second.blocks().properties, first.blocks().properties);
}

}  // namespace
}  // namespace brevantis::operations
