/*
 * Removes hydrogens from a parsed molecule with sanitization on and off, and checks that ring info
 * is valid in the result exactly when sanitization ran.
 */
#include "operations/hydrogens/ops_hydrogens.hpp"

#include <gtest/gtest.h>

#include "hydrogens/hydrogens_remove_params.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace brevantis::operations {
namespace {

Molecule with_explicit_hydrogens(const char* smiles) {
  smiles::SmilesParseParams p;
  // Keeps the hydrogens written in the SMILES as atoms, so the removal has something to remove.
  p.remove_hs = false;
  auto m = Molecule::from_smiles_with_params(smiles, p);
  EXPECT_TRUE(m.has_value()) << smiles;
  return std::move(*m);
}

TEST(HydrogenRemovalOperation, KeepsTheRingsItsSanitizationPerceived) {
  const Molecule source = with_explicit_hydrogens("[H]OC1CCCCC1[H]");
  for (bool sanitize : {true, false}) {
    hydrogens::RemoveHsParams params;
    params.sanitize = sanitize;
    auto result = without_hydrogens_with_params(source, params);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    // The source has nine atoms: six carbons, one oxygen and two hydrogens, which leaves seven.
    ASSERT_EQ(result->topology().atom_count(), 7u);
    const rings::RingInfo* rings = result->derived_cache().valid_ring_info_a();
    EXPECT_EQ(result->derived_cache().is_valid(kRingInfo), sanitize) << sanitize;
    if (!sanitize) continue;
    ASSERT_NE(rings, nullptr);
    EXPECT_EQ(rings->atom_rings.size(), 1u);
    // Membership has one row per atom, so the oxygen outside the six-membered ring counts too.
    EXPECT_EQ(rings->atom_members.size(), 7u);
    EXPECT_TRUE(result->derived_cache().is_valid(kValenceCache));
  }
}

}  // namespace
}  // namespace brevantis::operations
