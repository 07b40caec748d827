#include <gtest/gtest.h>

#include "../fixtures.hpp"
#include "model/topology/editor.hpp"

namespace brevantis::model::topology {
namespace {

TopologyEditor editor(size_t n, std::initializer_list<std::pair<size_t, size_t>> edges) {
  return TopologyEditor::from_topology(
      TopologyBlock::from_parts(testing::atoms(n), testing::bonds(edges), {}, {}).value());
}

TEST(AtomRemoval, FlagsTheAtomAndItsBonds) {
  TopologyEditor e = editor(4, {{0, 1}, {1, 2}});
  ASSERT_TRUE(e.remove_atom(AtomId(3)).has_value());  // isolated
  EXPECT_EQ(e.removed_bonds, (std::vector<bool>{false, false}));
  ASSERT_TRUE(e.remove_atom(AtomId(2)).has_value());
  ASSERT_TRUE(e.remove_atom(AtomId(2)).has_value());  // again: harmless
  EXPECT_EQ(e.removed_atoms, (std::vector<bool>{false, false, true, true}));
  EXPECT_EQ(e.removed_bonds, (std::vector<bool>{false, true}));
  auto r = e.remove_atom(AtomId(5));
  EXPECT_EQ(r.error().message(), "atom 5 is out of range for 4 atoms");
  EXPECT_EQ(r.error().debug_text(), "AtomOutOfRange { atom: AtomId(5), atom_count: 4 }");

  // Bonds added in the batch are found too.
  TopologyEditor added = editor(3, {{0, 1}});
  ASSERT_TRUE(added.add_bond_with_order(AtomId(2), AtomId(1), BondOrder::Single).has_value());
  ASSERT_TRUE(added.remove_atom(AtomId(1)).has_value());
  EXPECT_EQ(added.removed_bonds, (std::vector<bool>{true, true}));
  EXPECT_TRUE(std::all_of(added.pending_neighbors.begin(), added.pending_neighbors.end(),
                          [](const auto& list) { return list.empty(); }));
}

TEST(BondRemoval, EitherOrientation) {
  TopologyEditor e = editor(3, {{0, 1}, {0, 2}});
  ASSERT_TRUE(e.remove_bond_between(AtomId(2), AtomId(0)).has_value());
  EXPECT_EQ(e.removed_bonds, (std::vector<bool>{false, true}));
  ASSERT_TRUE(e.remove_bond_between(AtomId(1), AtomId(2)).has_value());  // no such bond
  EXPECT_EQ(e.removed_bonds, (std::vector<bool>{false, true}));
  EXPECT_EQ(e.remove_bond_between(AtomId(0), AtomId(3)).error().message(),
            "atom 3 is out of range for 3 atoms");
  std::vector<bool> other;
  ASSERT_TRUE(e.remove_bond_between(AtomId(0), AtomId(1), other).has_value());
  EXPECT_EQ(other, (std::vector<bool>{true, false}));
}

TEST(ClearAdjacentBondStereo, OnlyBondsUsingTheVanishingAtom) {
  // A = 0-1 (Cis, references 2 and 3), with 1-2 and 0-3; 4-5 elsewhere.
  auto make = [] {
    std::vector<Bond> b = testing::bonds({{0, 1}, {1, 2}, {0, 3}, {4, 5}, {1, 5}});
    b[0].stereo = BondStereo::Cis;
    b[0].stereo_atoms = testing::atom_ids({2, 3});
    return b;
  };
  struct Case {
    const char* name;
    size_t cleared;
    BondStereo after;
  };
  const Case cases[] = {
      {"bond to a reference", 1, BondStereo::None},      {"bond to the other reference", 2, BondStereo::None},
      {"bond touching neither end", 3, BondStereo::Cis}, {"far atom not a reference", 4, BondStereo::Cis},
      {"the bond itself", 0, BondStereo::Cis},
  };
  for (const Case& c : cases) {
    std::vector<Bond> b = make();
    topology::clear_adjacent_bond_stereo(b, c.cleared);
    EXPECT_EQ(b[0].stereo, c.after) << c.name;
    EXPECT_EQ(b[0].stereo_atoms.empty(), c.after == BondStereo::None) << c.name;
  }
  std::vector<Bond> b = make();
  b[0].stereo = BondStereo::E;
  topology::clear_adjacent_bond_stereo(b, 1);
  EXPECT_EQ(b[0].stereo, BondStereo::E);
  EXPECT_TRUE(b[0].stereo_atoms.empty());
}

}  // namespace
}  // namespace brevantis::model::topology
