#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

#include "../model/fixtures.hpp"
#include "descriptors/counts.hpp"

namespace brevantis::descriptors {
namespace {

std::vector<rings::RingRow> spans(const std::vector<std::vector<rings::RingIndex>>& rows) {
  return {rows.begin(), rows.end()};
}

TEST(RingSharing, SpiroAtomsAreOnlySharedAtomsListedOnce) {
  // Three rings around atom 0 (each pair shares only it) and a fused pair.
  const std::vector<std::vector<rings::RingIndex>> rings = {
      {0, 1, 2}, {0, 3, 4}, {0, 5, 6}, {7, 8, 9, 10}, {9, 10, 11}};
  std::vector<size_t> atoms;
  EXPECT_EQ(*num_spiro_atoms(spans(rings), atoms), 1u);
  EXPECT_EQ(atoms, (std::vector<size_t>{0}));
  // Atoms already listed by the caller are not listed again.
  std::vector<size_t> given{0};
  EXPECT_EQ(*num_spiro_atoms(spans(rings), given), 1u);
}

TEST(RingSharing, BridgeheadsEndTheSharedBondPath) {
  // Norbornane: C0-C1-C2-C3-C4-C0 ring closure with C6 bridging C0 and C3.
  auto bonds = model::testing::bonds({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {0, 6}, {6, 3}});
  const std::vector<std::vector<rings::RingIndex>> rings = {{0, 1, 2, 7, 6}, {3, 4, 5, 6, 7}};
  std::vector<size_t> atoms;
  EXPECT_EQ(*num_bridgehead_atoms(spans(rings), bonds, 7, atoms), 2u);
  std::sort(atoms.begin(), atoms.end());
  EXPECT_EQ(atoms, (std::vector<size_t>{0, 3}));
}

TEST(RingSharing, LargeFusedSystemsCountWithoutComparingEveryPair) {
  // A linear chain of 3,000 fused rings sharing one bond each has no
  // bridgehead (one shared bond is no bridge); read as atom lists, the same
  // rows share one member per neighbouring pair.
  std::vector<std::vector<rings::RingIndex>> bond_rings;
  for (rings::RingIndex r = 0; r < 3000; ++r) bond_rings.push_back({4 * r, 4 * r + 1, 4 * r + 2, 4 * r + 3, 4 * r + 4});
  std::vector<model::Bond> bonds(4 * 3000 + 1);
  for (size_t b = 0; b < bonds.size(); ++b)
    bonds[b] = model::Bond::new_(BondId(b), AtomId(b), AtomId(b + 1), {});
  std::vector<size_t> atoms;
  EXPECT_EQ(*num_bridgehead_atoms(spans(bond_rings), bonds, bonds.size() + 1, atoms), 0u);
  EXPECT_EQ(*num_spiro_atoms(spans(bond_rings), atoms), 3000u - 1);
}

}  // namespace
}  // namespace brevantis::descriptors
