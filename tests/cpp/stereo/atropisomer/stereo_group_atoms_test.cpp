/*
 * Turns stereo groups that name an axial bond into lists of atoms, on a six-atom biaryl graph
 * built by hand. The groups go through ids, which returns one list per group in group order. An
 * axis end joins a group's list when a bond starting at it is wedged, and that wedge can come from
 * directions stored on the bonds or from a separate WedgeMap, so the tests feed both. The last
 * test covers the lookup of the two ends of an axial bond.
 */
#include "stereo/atropisomer/stereo_group_atoms.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace brevantis::stereo::atropisomer {
namespace {

using model::BondDirection;

// Axis 0-1 (bond 0); atom 0 also bonded to 2 and 3 (bonds 1, 2), atom 1 to 4
// and 5 (bonds 3, 4). `marks` sets directions by bond.
model::TopologyBlock biaryl_axis(std::vector<std::pair<size_t, BondDirection>> marks = {}) {
  std::vector<model::Atom> atoms;
  for (size_t a = 0; a < 6; ++a) atoms.push_back(model::Atom::new_(AtomId(a), 6));
  const std::pair<size_t, size_t> ends[] = {{0, 1}, {0, 2}, {0, 3}, {1, 4}, {1, 5}};
  std::vector<model::Bond> bonds;
  for (auto [b, e] : ends) {
    // The size is read before the push, so a bond's id equals its index, and the marks below can
    // use ids as indices.
    bonds.push_back(model::Bond::new_(BondId(bonds.size()), AtomId(b), AtomId(e), model::BondOrder::Single));
  }
  bonds[0].stereo = model::BondStereo::AtropCw;
  for (auto [b, d] : marks) bonds[b].direction = d;
  return *model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
}

model::StereoGroup group(std::vector<size_t> atoms, std::vector<size_t> bonds) {
  model::StereoGroup g;
  g.kind = model::StereoGroupKind::Or;
  for (size_t a : atoms) g.atoms.push_back(AtomId(a));
  for (size_t b : bonds) g.bonds.push_back(BondId(b));
  return g;
}

std::vector<std::vector<AtomId>> ids(const model::TopologyBlock& t, std::vector<model::StereoGroup> groups,
                                     const WedgeMap* wedges = nullptr) {
  auto r = stereo_group_atom_ids(t, groups, wedges);
  EXPECT_TRUE(r.has_value()) << r.error().message();
  // A failed call yields an empty list after the failure is recorded, so the caller's comparison
  // still runs.
  return r.value_or(std::vector<std::vector<AtomId>>{});
}

TEST(StereoGroupAtomIds, WedgedAxisAtomsJoinTheGroupOnce) {
  const auto t = biaryl_axis({{1, BondDirection::BeginWedge}, {2, BondDirection::BeginDash}});
  EXPECT_EQ(ids(t, {group({3, 4}, {})}), (std::vector<std::vector<AtomId>>{{AtomId(3), AtomId(4)}}));
  // Bonds 1 and 2 are both marked from atom 0, yet atom 0 is added once, after the listed atom 2.
  // The second group names the same axis and gets atom 0 as well.
  EXPECT_EQ(ids(t, {group({2}, {0}), group({}, {0})}),
            (std::vector<std::vector<AtomId>>{{AtomId(2), AtomId(0)}, {AtomId(0)}}));
  EXPECT_TRUE(ids(t, {}).empty());
}

TEST(StereoGroupAtomIds, OnlyAtropisomerMarksOfTheWedgeMapCount) {
  const auto t = biaryl_axis();
  WedgeMap wedges;
  // A chiral mark on a bond next to the axis adds no atom; the group keeps its place with an empty
  // list.
  wedges[BondId(3)] = {WedgeInfo::Chiral{AtomId(4)}};
  EXPECT_EQ(ids(t, {group({}, {0})}, &wedges), (std::vector<std::vector<AtomId>>{{}}));
  wedges[BondId(3)] = {
      WedgeInfo::Atropisomer{BondDirection::BeginWedge, BondId(3), AtomId(1), AtomId(4), BondId(0)}};
  // Only atom 1, the axis end where the mark starts, joins; its far atom 4 does not.
  EXPECT_EQ(ids(t, {group({}, {0})}, &wedges), (std::vector<std::vector<AtomId>>{{AtomId(1)}}));
}

TEST(StereoGroupAtomIds, OutOfRangeMembersFail) {
  const auto t = biaryl_axis({{1, BondDirection::BeginWedge}});
  const struct {
    model::StereoGroup g;
    const char* message;
  } cases[] = {
      {group({6}, {}), "stereo group atom 6 is out of range for 6 atoms"},
      {group({0}, {5}), "stereo group bond 5 is out of range for 5 bonds"},
  };
  for (const auto& c : cases) {
    // The valid first group shows that one bad group fails the whole call. Ids 6 and 5 are each
    // one past the last valid id.
    auto r = stereo_group_atom_ids(t, std::vector<model::StereoGroup>{group({}, {0}), c.g});
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST(AtropisomerAxisRecords, EndsOfEachBondInListOrder) {
  const auto t = biaryl_axis();
  // Bond 1 is 0-2, so it is a valid id that still cannot serve as an axis: its record is kept,
  // without ends.
  const std::vector<BondId> bonds{BondId(0), BondId(1)};
  auto r = collect_atropisomer_atoms_and_bonds(t, bonds);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), 2u);
  ASSERT_TRUE((*r)[0].second.has_value());
  EXPECT_EQ((*(*r)[0].second)[0].atom, AtomId(0));
  EXPECT_EQ((*(*r)[0].second)[1].atom, AtomId(1));
  EXPECT_FALSE((*r)[1].second.has_value());  // atom 2 has no other bond

  EXPECT_TRUE(collect_atropisomer_atoms_and_bonds(t, {})->empty());
  const std::vector<BondId> past{BondId(5)};
  auto bad = collect_atropisomer_atoms_and_bonds(t, past);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "atropisomer axial bond 5 is out of range for 5 bonds");
}

}  // namespace
}  // namespace brevantis::stereo::atropisomer
