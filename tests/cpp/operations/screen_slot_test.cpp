// The screen kept with a derived cache answers only for the topology block
// it was counted from.

#include <gtest/gtest.h>

#include <memory>

#include "../model/fixtures.hpp"
#include "model/properties/property_errors.hpp"
#include "operations/screen_slot.hpp"
#include "search/screen.hpp"

namespace brevantis::operations {
namespace {

using search::screen::TargetScreen;

// Builds n atoms of one element joined in a line by n - 1 bonds. A new block is allocated on each
// call, so two chains are different blocks even when their contents match.
std::shared_ptr<const model::TopologyBlock> chain(size_t n, uint8_t element) {
  auto atoms = model::testing::atoms(n);
  for (auto& atom : atoms) atom.element = element;
  std::vector<model::Bond> bonds;
  // Written as i + 1 < n because n - 1 would wrap around for an empty chain.
  for (size_t i = 0; i + 1 < n; ++i) bonds.push_back(model::testing::bond(i, i, i + 1));
  auto topology = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
  EXPECT_TRUE(topology.has_value());
  return std::make_shared<const model::TopologyBlock>(std::move(*topology));
}

void expect_counts_of(const TargetScreen& got, const model::TopologyBlock& topology) {
  const TargetScreen want = TargetScreen::of(topology);
  EXPECT_EQ(got.atom_count, want.atom_count);
  EXPECT_EQ(got.bond_count, want.bond_count);
  EXPECT_EQ(got.element_atoms, want.element_atoms);
  EXPECT_EQ(got.aromatic_atoms, want.aromatic_atoms);
  EXPECT_EQ(got.degree_at_least, want.degree_at_least);
}

TEST(ScreenSlot, KeepsTheFirstBlocksScreenAndCountsOthersForThemselves) {
  const auto carbons = chain(4, 6);
  const auto nitrogens = chain(2, 7);
  ScreenSlot slot;
  // Receives a screen only when the slot already keeps one for another block; it stays null when
  // the slot answers itself.
  std::unique_ptr<TargetScreen> own;
  const TargetScreen& kept = slot.screen_of(carbons, own);
  EXPECT_EQ(own, nullptr);
  expect_counts_of(kept, *carbons);
  std::span<const uint32_t> atoms;
  EXPECT_TRUE(kept.atoms_of(6, -1, atoms));
  // Addresses are compared, since equal counts would not show that the kept screen was reused.
  EXPECT_EQ(&slot.screen_of(carbons, own), &kept);
  EXPECT_EQ(own, nullptr);

  const TargetScreen& other = slot.screen_of(nitrogens, own);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(&other, &*own);
  expect_counts_of(other, *nitrogens);
  // The kept screen still answers for its own block.
  std::unique_ptr<TargetScreen> again;
  EXPECT_EQ(&slot.screen_of(carbons, again), &kept);
  EXPECT_EQ(again, nullptr);
}

TEST(ScreenSlot, ACopyStartsEmptyAndKeepsTheBlockItIsFirstAskedFor) {
  const auto carbons = chain(3, 6);
  const auto nitrogens = chain(2, 7);
  ScreenSlot slot;
  std::unique_ptr<TargetScreen> own;
  const TargetScreen& kept = slot.screen_of(carbons, own);
  // Copying does not take the screen along, so the copy's slot is free for the nitrogens and own
  // stays null.
  ScreenSlot copy = slot;
  const TargetScreen& copied = copy.screen_of(nitrogens, own);
  EXPECT_EQ(own, nullptr);
  expect_counts_of(copied, *nitrogens);
  EXPECT_EQ(&slot.screen_of(carbons, own), &kept);
  EXPECT_EQ(own, nullptr);
  ScreenSlot moved = std::move(copy);
  // Moving does hand the screen over, at the same address, so a reference taken earlier still
  // refers to it.
  EXPECT_EQ(&moved.screen_of(nitrogens, own), &copied);
  EXPECT_EQ(own, nullptr);
}

}  // namespace
}  // namespace brevantis::operations
