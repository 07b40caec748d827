/*
 * Checks how a batch edit marks atoms and bonds as gone and how the stereo data of a double bond
 * follows. Removals only set flags in the editor, so ids and rows stay as they were until
 * apply_edit consumes the editor and renumbers the survivors. move_stereo_references_off_removals
 * works from those flags, so the tests mark the removals first, then call it, then look at the
 * bonds or hand the editor to apply_edit. clear_adjacent_bond_stereo is tested apart, on a plain
 * list of bonds.
 */
#include <gtest/gtest.h>

#include "../fixtures.hpp"
#include "model/topology/editor.hpp"

namespace brevantis::model::topology {
namespace {

// The pairs become bonds numbered by their place in the list, and the tests index removed_bonds by
// that number. value() throws if from_parts rejects the pairs.
TopologyEditor editor(size_t n, std::initializer_list<std::pair<size_t, size_t>> edges) {
  return TopologyEditor::from_topology(
      TopologyBlock::from_parts(testing::atoms(n), testing::bonds(edges), {}, {}).value());
}

TEST(AtomRemoval, FlagsTheAtomAndItsBonds) {
  TopologyEditor e = editor(4, {{0, 1}, {1, 2}});
  ASSERT_TRUE(e.remove_atom(AtomId(3)).has_value());  // isolated
  // There is one flag per bond from the start, and atom 3 has no bond to flag.
  EXPECT_EQ(e.removed_bonds, (std::vector<bool>{false, false}));
  ASSERT_TRUE(e.remove_atom(AtomId(2)).has_value());
  ASSERT_TRUE(e.remove_atom(AtomId(2)).has_value());  // again: harmless
  EXPECT_EQ(e.removed_atoms, (std::vector<bool>{false, false, true, true}));
  // Bond 1 is 1-2, the only bond of atom 2. Bond 0 joins two atoms that stay.
  EXPECT_EQ(e.removed_bonds, (std::vector<bool>{false, true}));
  // Atoms 2 and 3 are already flagged, yet the message still counts 4 atoms, because a flagged
  // atom keeps its row until the edit is applied.
  auto r = e.remove_atom(AtomId(5));
  EXPECT_EQ(r.error().message(), "atom 5 is out of range for 4 atoms");
  EXPECT_EQ(r.error().debug_text(), "AtomOutOfRange { atom: AtomId(5), atom_count: 4 }");

  // Bonds added in the batch are found too.
  TopologyEditor added = editor(3, {{0, 1}});
  // The new bond gets index 1, after the stored 0-1, and runs from 2 to 1, so the atom removed
  // next is its end and not its start.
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
  // Asking for a bond that does not exist succeeds and changes no flag; only an atom out of range
  // is an error.
  ASSERT_TRUE(e.remove_bond_between(AtomId(1), AtomId(2)).has_value());  // no such bond
  EXPECT_EQ(e.removed_bonds, (std::vector<bool>{false, true}));
  EXPECT_EQ(e.remove_bond_between(AtomId(0), AtomId(3)).error().message(),
            "atom 3 is out of range for 3 atoms");
  // This overload sets the flags in the caller's list. The list starts empty and comes back with
  // one entry per bond, and bond 1, already flagged in the editor, is not carried over into it.
  std::vector<bool> other;
  ASSERT_TRUE(e.remove_bond_between(AtomId(0), AtomId(1), other).has_value());
  EXPECT_EQ(other, (std::vector<bool>{true, false}));
}

TEST(ClearAdjacentBondStereo, OnlyBondsUsingTheVanishingAtom) {
  // A = 0-1 (Cis, references 2 and 3), with 1-2 and 0-3; 4-5 elsewhere.
  auto make = [] {
    // The index in this list is what a case passes as cleared: 1 is 1-2 and 2 is 0-3, whose far
    // atoms are the references; 3 is 4-5; 4 is 1-5, which touches the bond at 1 but leads to no
    // reference.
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
    // Label and references go together for Cis: either both are cleared or both stay.
    EXPECT_EQ(b[0].stereo_atoms.empty(), c.after == BondStereo::None) << c.name;
  }
  std::vector<Bond> b = make();
  // E stands without reference atoms, so here only the references are dropped and the label
  // survives.
  b[0].stereo = BondStereo::E;
  topology::clear_adjacent_bond_stereo(b, 1);
  EXPECT_EQ(b[0].stereo, BondStereo::E);
  EXPECT_TRUE(b[0].stereo_atoms.empty());
}

// Double bond 0=1 with references 2 (on 0) and 4 (on 1); 0 also holds 3,
// 1 also holds 5. Bond 1 is 0-2, bond 3 is 1-4.
TopologyEditor stereo_editor(BondStereo stereo) {
  std::vector<Bond> b = testing::bonds({{0, 1}, {0, 2}, {0, 3}, {1, 4}, {1, 5}});
  b[0].order = BondOrder::Double;
  b[0].stereo = stereo;
  // The first reference belongs to the begin atom 0 and the second to the end atom 1. The expected
  // references in the tests below keep that order.
  b[0].stereo_atoms = testing::atom_ids({2, 4});
  return TopologyEditor::from_topology(
      TopologyBlock::from_parts(testing::atoms(6), std::move(b), {}, {}).value());
}

// The two substituents on one end lie on opposite sides, so moving one reference turns Cis into
// Trans and back, and moving both cancels out. Cis on {2, 4} without atom 2 is Trans on {3, 4};
// without 2 and 4 it is Cis on {3, 5}. Where no replacement exists, or the double bond itself
// goes, the bond is left as it was.
TEST(MoveStereoReferencesOffRemovals, ReferencesMoveToTheNeighbourThatStays) {
  struct Case {
    const char* name;
    BondStereo before;
    std::vector<size_t> removed_atoms;
    std::vector<size_t> removed_bonds;
    BondStereo after;
    std::vector<size_t> references;
  };
  const Case cases[] = {
      {"reference atom goes", BondStereo::Cis, {2}, {}, BondStereo::Trans, {3, 4}},
      {"bond to the reference goes", BondStereo::Trans, {}, {1}, BondStereo::Cis, {3, 4}},
      {"both references go", BondStereo::Cis, {2, 4}, {}, BondStereo::Cis, {3, 5}},
      {"a Z label becomes the relation of the new references",
       BondStereo::Z,
       {4},
       {},
       BondStereo::Trans,
       {2, 5}},
      {"an E label likewise", BondStereo::E, {2}, {}, BondStereo::Cis, {3, 4}},
      {"an E label with both references moved", BondStereo::E, {2, 4}, {}, BondStereo::Trans, {3, 5}},
      {"a substituent that is no reference goes", BondStereo::Z, {3, 5}, {}, BondStereo::Z, {2, 4}},
      {"the end keeps no other neighbour", BondStereo::Cis, {2, 3}, {}, BondStereo::Cis, {2, 4}},
      {"the double bond goes", BondStereo::Cis, {1}, {}, BondStereo::Cis, {2, 4}},
      {"a label without configuration", BondStereo::Any, {2}, {}, BondStereo::Any, {2, 4}},
  };
  for (const Case& c : cases) {
    TopologyEditor e = stereo_editor(c.before);
    for (const size_t a : c.removed_atoms) ASSERT_TRUE(e.remove_atom(AtomId(a)).has_value());
    // Set directly, so that the bond goes while both of its atoms stay.
    for (const size_t b : c.removed_bonds) e.removed_bonds[b] = true;
    move_stereo_references_off_removals(e);
    EXPECT_EQ(e.bonds[0].stereo, c.after) << c.name;
    EXPECT_EQ(e.bonds[0].stereo_atoms, testing::atom_ids({c.references[0], c.references[1]})) << c.name;
  }
  // The batch then carries the moved references; an end left without one
  // loses the configuration.
  TopologyEditor moved = stereo_editor(BondStereo::Cis);
  ASSERT_TRUE(moved.remove_atom(AtomId(2)).has_value());
  move_stereo_references_off_removals(moved);
  auto kept = apply_edit(std::move(moved)).value().first;
  EXPECT_EQ(kept.bonds()[0].stereo, BondStereo::Trans);
  // The references were {3, 4} before the edit. With atom 2 gone, the atoms behind it move down by
  // one, which gives {2, 3}.
  EXPECT_EQ(kept.bonds()[0].stereo_atoms, testing::atom_ids({2, 3}));
  TopologyEditor bare = stereo_editor(BondStereo::Cis);
  ASSERT_TRUE(bare.remove_atom(AtomId(2)).has_value());
  ASSERT_TRUE(bare.remove_atom(AtomId(3)).has_value());
  move_stereo_references_off_removals(bare);
  EXPECT_EQ(apply_edit(std::move(bare)).value().first.bonds()[0].stereo, BondStereo::None);
}

TEST(MoveStereoReferencesOffRemovals, TheStayingBondTakesOverTheMark) {
  // The mark of 0-2 says where 2 lies; 3 lies on the other side, whichever
  // way either bond runs.
  struct Case {
    const char* name;
    // True means the bond begins at atom 0, the end of the double bond that both substituents sit
    // on.
    bool going_from_end;
    BondDirection going;
    bool staying_from_end;
    BondDirection staying_before;
    BondDirection staying_after;
  };
  const BondDirection up = BondDirection::EndUpRight;
  const BondDirection down = BondDirection::EndDownRight;
  const BondDirection none = BondDirection::None;
  const Case cases[] = {
      {"both from the end", true, up, true, none, down},
      {"going bond towards the end", false, up, true, none, up},
      {"staying bond towards the end", true, up, false, none, up},
      {"both towards the end", false, down, false, none, up},
      {"a mark already there stays", true, up, true, up, up},
      {"no mark to hand over", true, none, true, none, none},
  };
  // A mark is read along its bond, so turning the bond round turns its meaning. In the second case
  // 2-0 carries up, which is down seen from 0; atom 3 lies opposite, so 0-3 gets up. A mark
  // already on the staying bond is not overwritten.
  for (const Case& c : cases) {
    std::vector<Bond> b = testing::bonds({{0, 1}, {0, 2}, {0, 3}, {1, 4}});
    b[0].order = BondOrder::Double;
    b[0].stereo = BondStereo::Cis;
    b[0].stereo_atoms = testing::atom_ids({2, 4});
    // The ends are swapped before the block is built, so the pair and its index stay the same and
    // only the direction of travel differs.
    if (!c.going_from_end) std::swap(b[1].begin, b[1].end);
    if (!c.staying_from_end) std::swap(b[2].begin, b[2].end);
    b[1].direction = c.going;
    b[2].direction = c.staying_before;
    TopologyEditor e = TopologyEditor::from_topology(
        TopologyBlock::from_parts(testing::atoms(5), std::move(b), {}, {}).value());
    ASSERT_TRUE(e.remove_atom(AtomId(2)).has_value());
    move_stereo_references_off_removals(e);
    EXPECT_EQ(e.bonds[2].direction, c.staying_after) << c.name;
  }
}

}  // namespace
}  // namespace brevantis::model::topology
