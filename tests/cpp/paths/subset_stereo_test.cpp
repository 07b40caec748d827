/*
 * Checks what happens to stereo information when only part of a molecule is kept. Old-to-new index
 * maps say which atoms and bonds survive. The first test follows one bond's stereo code and its
 * two reference atoms; the second filters and renumbers whole stereo groups.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "graph_fixtures.hpp"
#include "paths/subset_stereo.hpp"

namespace brevantis::paths {
namespace {

using model::BondStereo;
using Map = std::vector<std::optional<size_t>>;
// Marks an old atom or bond that has no place in the subset.
constexpr std::nullopt_t kOut = std::nullopt;

// 0-1=2-3 with more neighbours on atom 1 (4 and then 6) and on atom 2 (5);
// the double bond (bond 1) refers to atoms 0 and 3.
model::TopologyBlock alkene(BondStereo stereo) {
  std::vector<model::Bond> bonds = model::testing::bonds({{0, 1}, {1, 2}, {2, 3}, {1, 4}, {2, 5}, {1, 6}});
  bonds[1].order = model::BondOrder::Double;
  bonds[1].stereo = stereo;
  bonds[1].stereo_atoms = {AtomId(0), AtomId(3)};
  return graph_testing::graph(7, std::move(bonds));
}

TEST(RemapBondStereo, ReplacesLeftOutReferencesKeepingTheGeometry) {
  const Map all{0, 1, 2, 3, 4, 5, 6};
  // A left-out reference is replaced by another neighbour on the same end, which lies on the
  // opposite side, so each replacement swaps Cis and Trans. In the second case atom 4 replaces
  // atom 0 and maps to 3, so Cis becomes Trans with {3, 2}. When both ends are replaced the two
  // swaps cancel, and Z gives Cis.
  const struct {
    const char* name;
    BondStereo stereo;
    Map map;
    RemappedBondStereo expected;
  } cases[] = {
      {"kept references, E", BondStereo::E, all, {BondStereo::Trans, std::pair{0, 3}}},
      {"one replaced, Cis",
       BondStereo::Cis,
       {kOut, 0, 1, 2, 3, kOut, kOut},
       {BondStereo::Trans, std::pair{3, 2}}},
      {"both replaced, Z", BondStereo::Z, {kOut, 0, 1, kOut, 2, 3, kOut}, {BondStereo::Cis, std::pair{2, 3}}},
      {"first candidate left out", BondStereo::E, {kOut, 0, 1, 2, kOut, kOut, 3}, {}},
      {"atropisomer codes stay",
       BondStereo::AtropCw,
       {kOut, 0, 1, 2, 3, kOut, kOut},
       {BondStereo::AtropCw, std::pair{3, 2}}},
  };
  // In the left-out candidate case atom 4 is gone while atom 6 survives, yet the expected result
  // is empty: the later neighbour is not tried.
  for (const auto& c : cases) {
    EXPECT_EQ(remap_bond_stereo(alkene(c.stereo), 1, c.map), c.expected) << c.name;
  }

  // A begin atom with no third neighbour has nothing to replace with.
  std::vector<model::Bond> short_bonds = model::testing::bonds({{0, 1}, {1, 2}, {2, 3}});
  short_bonds[1].order = model::BondOrder::Double;
  short_bonds[1].stereo = BondStereo::Trans;
  short_bonds[1].stereo_atoms = {AtomId(0), AtomId(3)};
  EXPECT_EQ(remap_bond_stereo(graph_testing::graph(4, std::move(short_bonds)), 1, Map{kOut, 0, 1, 2}),
            RemappedBondStereo{});

  // A bond marked Any has no reference atoms, so the code is kept alone.
  std::vector<model::Bond> any = model::testing::bonds({{0, 1}});
  any[0].stereo = BondStereo::Any;
  EXPECT_EQ(remap_bond_stereo(graph_testing::graph(2, std::move(any)), 0, Map{0, 1}),
            (RemappedBondStereo{BondStereo::Any, std::nullopt}));
}

// Builds a group with both of its numbers set, so that equality with the expected groups also
// covers id and write_id. A refused group throws from value().
model::StereoGroup group(model::StereoGroupKind kind, std::vector<AtomId> atoms, std::vector<BondId> bonds,
                         std::optional<uint32_t> id, uint32_t write_id) {
  model::StereoGroup g = model::StereoGroup::new_(kind, std::move(atoms), std::move(bonds)).value();
  g.id = id;
  g.write_id = write_id;
  return g;
}

TEST(SubsetStereoGroups, KeepSurvivingMembersInSourceOrder) {
  using model::StereoGroupKind;
  // The Or group loses atom 5 and keeps atom 7 as 2. The first And group is dropped whole although
  // its bond 0 survives. The Absolute group had no atoms to lose and keeps bond 0 alone.
  const std::vector<model::StereoGroup> source{
      group(StereoGroupKind::Or, {AtomId(5), AtomId(7)}, {}, 3, 1),
      group(StereoGroupKind::And, {AtomId(1)}, {BondId(0)}, std::nullopt, 2),  // its atom vanishes
      group(StereoGroupKind::Absolute, {}, {BondId(0), BondId(1)}, 4, 0),
      group(StereoGroupKind::And, {}, {}, std::nullopt, 5),  // empty groups stay
  };
  model::topology::TopologyMapping mapping;
  // Positions are old atom numbers: of the eight atoms only atom 7 survives, as atom 2.
  mapping.atom_old_to_new = {kOut, kOut, kOut, kOut, kOut, kOut, kOut, 2};
  mapping.bond_old_to_new = {0, kOut};
  auto r = subset_stereo_groups(source, mapping);
  ASSERT_TRUE(r.has_value());
  const std::vector<model::StereoGroup> expected{
      group(StereoGroupKind::Or, {AtomId(2)}, {}, 3, 1),
      group(StereoGroupKind::Absolute, {}, {BondId(0)}, 4, 0),
      group(StereoGroupKind::And, {}, {}, std::nullopt, 5),
  };
  EXPECT_EQ(*r, expected);
}

}  // namespace
}  // namespace brevantis::paths
