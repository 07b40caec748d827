/*
 * Builds small blocks of atoms and bonds, records changes on a TopologyEditor and compares the
 * outcome with hand-worked rows. While a batch is being recorded, ids stay in the editor's own
 * numbering: removals set flags and additions append rows. apply_edit then consumes the editor and
 * returns either an error or a new block with a TopologyMapping that links source rows and result
 * rows in both directions. The fixed cases cover bonds, properties, stereo references, groups and
 * template attachments. The closing test runs seeded random batches and rebuilds the expected
 * bonds from a snapshot of the editor taken before it is moved away.
 */
#include "model/properties/property_errors.hpp"
#include "model/topology/editor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "../fixtures.hpp"

namespace brevantis::model::topology {
namespace {

using testing::atom_ids;
using testing::atoms;
using testing::bond_ids;
using testing::bonds;

constexpr std::nullopt_t absent = std::nullopt;

// The parts must already be acceptable to from_parts, because value() is taken without looking at
// the error first.
TopologyBlock block(size_t n, std::initializer_list<std::pair<size_t, size_t>> edges,
                    std::vector<SubstanceGroup> sgroups = {}, std::vector<StereoGroup> stereo = {}) {
  return TopologyBlock::from_parts(atoms(n), bonds(edges), std::move(sgroups), std::move(stereo)).value();
}

TopologyEditor editor(size_t n, std::initializer_list<std::pair<size_t, size_t>> edges) {
  return TopologyEditor::from_topology(block(n, edges));
}

// A fatal gtest assertion needs a void function, and this one returns a pair, so a failed batch is
// recorded with ADD_FAILURE to get its message into the log. The editor comes in by value, so a
// caller that moves it in cannot use it afterwards.
std::pair<TopologyBlock, TopologyMapping> apply(TopologyEditor e) {
  auto r = apply_edit(std::move(e));
  if (!r) ADD_FAILURE() << r.error().message();
  return std::move(r).value();
}

// Pairs come out in row order with begin and end as stored, so comparing against them checks bond
// numbering and direction as well as connectivity.
std::vector<std::pair<size_t, size_t>> edges(const TopologyBlock& t) {
  std::vector<std::pair<size_t, size_t>> out;
  for (const Bond& b : t.bonds()) out.emplace_back(b.begin.value, b.end.value);
  return out;
}

TEST(TopologyEditor, BondAdditionChecks) {
  struct Case {
    const char* name;
    // Begin is checked before end: with 9 and 8 both outside 4 atoms, the message names 9.
    size_t begin, end;
    const char* message;
  };
  // Chain 0-1-2-3 with the bond 0-2 added earlier in the batch.
  const Case cases[] = {
      {"begin out of range", 9, 8, "atom 9 is out of range for 4 atoms"},
      {"end out of range", 1, 8, "atom 8 is out of range for 4 atoms"},
      {"self loop", 1, 1, "invalid edited topology: bond 4 is a self-loop on atom 1"},
      {"existing source bond reversed", 2, 1, "bond 2-1 already exists"},
      {"existing added bond reversed", 2, 0, "bond 2-0 already exists"},
      {"existing added bond", 0, 2, "bond 0-2 already exists"},
  };
  for (const Case& c : cases) {
    TopologyEditor e = editor(4, {{0, 1}, {1, 2}, {2, 3}});
    // The value returned is the number of bond rows after the addition, not the id of the new
    // bond: 3 source bonds plus this one give 4, while the bond itself sits in row 3. The
    // self-loop message names bond 4 because that is the row the refused bond would have taken.
    ASSERT_EQ(e.add_bond_with_order(AtomId(0), AtomId(2), BondOrder::Single).value(), 4u);
    // Duplicates are found whichever way round the atoms are given, among source bonds and bonds
    // added earlier in the batch. The message repeats the caller's order, so asking for 2-1
    // reports 2-1 although the row holds 1-2.
    auto r = e.add_bond_with_order(AtomId(c.begin), AtomId(c.end), BondOrder::Single);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().message(), c.message) << c.name;
    EXPECT_EQ(e.bonds.size(), 4u) << c.name;  // a failed addition changes nothing
  }
  // Shortening pending_neighbors by hand puts the editor out of step with its two atoms. The
  // addition has to notice this and return an error even though atoms 0 and 1 are both in range.
  TopologyEditor broken = editor(2, {});
  broken.pending_neighbors.pop_back();
  EXPECT_EQ(broken.add_bond_with_order(AtomId(0), AtomId(1), BondOrder::Single).error().message(),
            "invalid source topology: adjacency does not match topology");
}

TEST(TopologyEditor, AddedBondsAreFoundAndMarked) {
  TopologyEditor e = editor(4, {{0, 1}});
  // Starts from non-default facts so that the reset caused by the new bond can be seen; with
  // default values the later comparison would pass whether or not anything was cleared.
  e.atoms[2].properties.source_valence_facts = {3, 1};
  // An aromatic order reaches beyond the new row: it sets the flag on the bond and on both of its
  // end atoms, and the stored valence facts of atom 2 return to their default.
  ASSERT_TRUE(e.add_bond_with_order(AtomId(1), AtomId(2), BondOrder::Aromatic).has_value());
  EXPECT_TRUE(e.bonds[1].is_aromatic);
  EXPECT_TRUE(e.atoms[1].properties.is_aromatic && e.atoms[2].properties.is_aromatic);
  EXPECT_EQ(e.atoms[2].properties.source_valence_facts, SourceAtomValenceFacts{});
  // The lookup covers added bonds as well as source bonds, in either direction: 2-1 finds row 1,
  // which was added as 1-2.
  EXPECT_EQ(e.bond_between(AtomId(2), AtomId(1)).value(), BondId(1));
  EXPECT_EQ(e.bond_between(AtomId(0), AtomId(1)).value(), BondId(0));
  // Two valid atoms without a bond are a successful lookup that holds nullopt, whereas an atom out
  // of range is an error. Callers have to tell the two apart.
  EXPECT_EQ(e.bond_between(AtomId(0), AtomId(3)).value(), std::nullopt);
  EXPECT_EQ(e.bond_between(AtomId(0), AtomId(4)).error().message(), "atom 4 is out of range for 4 atoms");

  // A bond to an atom already flagged goes with the atom.
  ASSERT_TRUE(e.remove_atom(AtomId(3)).has_value());
  // The addition is accepted although atom 3 is already flagged, and the count rises to 3. The new
  // row 2 is flagged at once, so it cannot outlive its atom.
  ASSERT_EQ(e.add_bond_with_order(AtomId(0), AtomId(3), BondOrder::Double).value(), 3u);
  EXPECT_TRUE(e.bond_removed(2));

  // The id 7 is deliberately not the next row. add_bond overwrites it with 3, the row after the
  // flagged row 2, which still occupies its place; the order Triple is kept.
  Bond given = testing::bond(7, 0, 2, BondOrder::Triple);
  ASSERT_EQ(e.add_bond(given).value(), 4u);
  EXPECT_EQ(e.bonds[3].id, BondId(3));
  EXPECT_EQ(e.bonds[3].order, BondOrder::Triple);
  EXPECT_EQ(e.add_bond(given).error().message(), "bond 0-2 already exists");
}

// With nothing removed, source rows keep their numbers and computed properties survive, in
// contrast to a batch that removes an atom.
TEST(ApplyEdit, WithoutRemovalsKeepsRowsAndComputedProperties) {
  TopologyBlock t = block(3, {{0, 1}, {1, 2}});
  std::vector<Atom> rows = t.atoms();
  std::vector<Bond> brows = t.bonds();
  ASSERT_TRUE(rows[0].properties.props.set_computed("c", properties::PropertyValue::from_int(1)).has_value());
  brows[1].stereo_atoms = atom_ids({0});  // not two references: dropped
  brows[1].stereo = BondStereo::Any;
  t = TopologyBlock::from_parts(rows, brows, {}, {}).value();

  TopologyEditor e = TopologyEditor::from_shared_topology(t);
  ASSERT_TRUE(e.add_bond_with_order(AtomId(0), AtomId(2), BondOrder::Single).has_value());
  auto [out, mapping] = apply(std::move(e));
  EXPECT_EQ(edges(out), (std::vector<std::pair<size_t, size_t>>{{0, 1}, {1, 2}, {0, 2}}));
  EXPECT_EQ(mapping.atom_new_to_old, (RowMap{0, 1, 2}));
  EXPECT_EQ(mapping.bond_old_to_new, (RowMap{0, 1}));
  // The added bond has a result row but no source, so it shows up as an absent entry here, while
  // bond_old_to_new keeps just the two source rows.
  EXPECT_EQ(mapping.bond_new_to_old, (RowMap{0, 1, absent}));
  EXPECT_TRUE(out.atom(AtomId(0)).properties.props.contains("c"));
  // An incomplete reference list is emptied even though no atom or bond was removed, and the
  // stereo value Any stays.
  EXPECT_TRUE(out.bond(BondId(1)).stereo_atoms.empty());
  EXPECT_EQ(out.bond(BondId(1)).stereo, BondStereo::Any);
  // The adjacency of the result includes the added bond: atom 0 now has 0-1 and 0-2.
  EXPECT_EQ(out.adjacency().degree(AtomId(0)), 2u);
}

TEST(ApplyEdit, RemovalRenumbersSurvivorsInOrder) {
  {
    TopologyEditor e = editor(3, {{0, 1}, {1, 2}});
    ASSERT_TRUE(e.remove_atom(AtomId(0)).has_value());
    auto [out, mapping] = apply(std::move(e));
    EXPECT_EQ(out.atom_count(), 2u);
    EXPECT_EQ(edges(out), (std::vector<std::pair<size_t, size_t>>{{0, 1}}));
    // The four lists are atoms old to new, atoms new to old, then the same two for bonds. Atom 0
    // goes, so 1 and 2 become 0 and 1; bond 0 goes with it, so bond 1 becomes row 0.
    EXPECT_EQ(mapping, (TopologyMapping{{absent, 0, 1}, {1, 2}, {absent, 0}, {1}}));
    // The arguments are source atoms, source bonds, result atoms and result bonds, in that order.
    EXPECT_TRUE(mapping.validate(3, 2, 2, 1).has_value());
  }
  {
    TopologyEditor e = editor(3, {{0, 1}, {1, 2}});
    ASSERT_TRUE(e.remove_atom(AtomId(1)).has_value());
    // Removing an atom flags its bonds right away, before the batch is applied.
    EXPECT_TRUE(e.bond_removed(0) && e.bond_removed(1));
    auto [out, mapping] = apply(std::move(e));
    EXPECT_EQ(out.atom_count(), 2u);
    EXPECT_EQ(out.bond_count(), 0u);
    EXPECT_EQ(mapping.atom_new_to_old, (RowMap{0, 2}));
  }
  {
    // An atom appended in the batch has no source row; a bond added to it
    // is numbered after the survivors.
    TopologyEditor e = editor(3, {{0, 1}, {1, 2}});
    // The id 99 is a placeholder; the id to use for later edits is the one returned. The atom
    // follows the three source atoms as row 3 and ends up as row 2 once atom 0 is gone.
    AtomId added = e.append_atom(Atom::new_(AtomId(99), 8));
    ASSERT_TRUE(e.add_bond_with_order(AtomId(2), added, BondOrder::Double).has_value());
    ASSERT_TRUE(e.remove_bond_between(AtomId(2), AtomId(1)).has_value());
    ASSERT_TRUE(e.remove_atom(AtomId(0)).has_value());
    auto [out, mapping] = apply(std::move(e));
    EXPECT_EQ(out.atom(AtomId(2)).element, 8);
    EXPECT_EQ(edges(out), (std::vector<std::pair<size_t, size_t>>{{1, 2}}));
    // Both source bonds are lost, bond 0 with its atom and bond 1 by request. The sole result bond
    // is the added one, 2-3 renumbered to 1-2, so its source entry is absent.
    EXPECT_EQ(mapping, (TopologyMapping{{absent, 0, 1}, {1, 2, absent}, {absent, absent}, {absent}}));
  }
}

// One removal clears computed properties on surviving rows, even on atom 2, which has no bond to
// the removed atom. Properties set through insert are kept.
TEST(ApplyEdit, RemovalClearsComputedProperties) {
  TopologyBlock t = block(3, {{0, 1}, {1, 2}});
  std::vector<Atom> rows = t.atoms();
  std::vector<Bond> brows = t.bonds();
  ASSERT_TRUE(rows[2].properties.props.set_computed("c", properties::PropertyValue::from_int(1)).has_value());
  ASSERT_TRUE(rows[2].properties.props.insert("kept", properties::PropertyValue::from_int(2)).has_value());
  ASSERT_TRUE(brows[1].properties.set_computed("c", properties::PropertyValue::from_int(1)).has_value());
  TopologyEditor e = TopologyEditor::from_topology(TopologyBlock::from_parts(rows, brows, {}, {}).value());
  ASSERT_TRUE(e.remove_atom(AtomId(0)).has_value());
  auto [out, mapping] = apply(std::move(e));
  // Atom 2 is now row 1 and bond 1 is now row 0, so the lookups use the new numbers.
  EXPECT_FALSE(out.atom(AtomId(1)).properties.props.contains("c"));
  EXPECT_TRUE(out.atom(AtomId(1)).properties.props.contains("kept"));
  EXPECT_FALSE(out.bond(BondId(0)).properties.contains("c"));

  // A computed list of the wrong kind fails the batch.
  rows[1].properties.props = {};
  // The list naming the computed properties is itself a property under this key. An Int in its
  // place cannot be read as a list of names, and that comes to light when the batch is applied:
  // remove_atom on the same editor still succeeds.
  ASSERT_TRUE(rows[1].properties.props.insert(properties::kComputedPropsKey, properties::PropertyValue::from_int(3)).has_value());
  TopologyEditor bad = TopologyEditor::from_topology(TopologyBlock::from_parts(rows, brows, {}, {}).value());
  ASSERT_TRUE(bad.remove_atom(AtomId(0)).has_value());
  auto r = apply_edit(std::move(bad));
  EXPECT_EQ(
      r.error().message(),
      "atom property operation failed: computed property list has the wrong value kind: property value has "
      "kind Int, expected StringVector");
}

// Losing one reference, or just the bond that leads to it, empties the whole reference list. Cis
// and Trans mean nothing without references and fall back to None, while E keeps its value.
// Removing atom 4, a neighbour of the double bond that is not a reference, changes neither the
// value nor the list.
TEST(ApplyEdit, BondStereoReferences) {
  struct Case {
    const char* name;
    BondStereo stereo;
    std::vector<size_t> removed_atoms;
    std::pair<size_t, size_t> removed_bond;  // (0, 0) for none
    BondStereo stereo_after;
    std::vector<AtomId> refs_after;
  };
  // 0-1=2-3 with 4 on atom 1; the double bond is bond 1, references 0 and 3.
  const Case cases[] = {
      {"nothing removed around", BondStereo::Cis, {4}, {0, 0}, BondStereo::Cis, atom_ids({0, 3})},
      {"reference atom removed", BondStereo::Cis, {0}, {0, 0}, BondStereo::None, {}},
      {"E keeps its value", BondStereo::E, {0}, {0, 0}, BondStereo::E, {}},
      {"bond to the reference removed", BondStereo::Trans, {}, {2, 3}, BondStereo::None, {}},
  };
  for (const Case& c : cases) {
    TopologyBlock t = block(5, {{0, 1}, {1, 2}, {2, 3}, {1, 4}});
    std::vector<Bond> brows = t.bonds();
    brows[1].stereo = c.stereo;
    brows[1].stereo_atoms = atom_ids({0, 3});
    TopologyEditor e =
        TopologyEditor::from_topology(TopologyBlock::from_parts(t.atoms(), brows, {}, {}).value());
    for (size_t a : c.removed_atoms) ASSERT_TRUE(e.remove_atom(AtomId(a)).has_value());
    // The end atom of the pair doubles as the marker for no bond, so a case that removes a bond
    // must give a non-zero second atom.
    if (c.removed_bond.second != 0) {
      ASSERT_TRUE(
          e.remove_bond_between(AtomId(c.removed_bond.first), AtomId(c.removed_bond.second)).has_value());
    }
    auto [out, mapping] = apply(std::move(e));
    // The double bond is looked up through the mapping because its row can move: removing atom 0
    // also drops bond 0, and bond 1 becomes row 0.
    const Bond& b = out.bond(BondId(*mapping.bond_old_to_new[1]));
    EXPECT_EQ(b.stereo, c.stereo_after) << c.name;
    EXPECT_EQ(b.stereo_atoms, c.refs_after) << c.name;
  }
}

// The removal of atom 0 renumbers atoms 1 to 4 as 0 to 3 and bonds 1 and 2 as 0 and 1; the
// expected ids below follow from that. A substance group that loses an atom vanishes whole, and
// surviving substance groups get new ids.
TEST(ApplyEdit, GroupsFollowTheRenumbering) {
  auto sgroup = [](size_t id, std::vector<AtomId> a, std::optional<size_t> parent = {}) {
    SubstanceGroup g = SubstanceGroup::new_(SubstanceGroupId(id), {});
    g.atoms = std::move(a);
    if (parent) g.parent = SubstanceGroupId(*parent);
    return g;
  };
  // Group 1 loses atom 0 and takes its child 2 with it; 0 and 3 stay.
  std::vector<SubstanceGroup> sgroups{sgroup(0, atom_ids({3, 4})), sgroup(1, atom_ids({0, 3})),
                                      sgroup(2, atom_ids({4}), 1), sgroup(3, atom_ids({2}), 0)};
  sgroups[0].bonds = bond_ids({1, 2});
  sgroups[0].bond_roles = {{BondId(1), SGroupBondRole::Crossing}, {BondId(2), SGroupBondRole::Contained}};
  // The first id is the attachment atom and the second the leaving atom. Both are renumbered, 4 to
  // 3 and 3 to 2.
  sgroups[0].attach_points.push_back({AtomId(4), AtomId(3), properties::PropertyText("x"), 1});

  StereoGroup a = StereoGroup::new_(StereoGroupKind::Or, atom_ids({1, 3}), {}).value();
  a.id = 7;
  a.write_id = 2;
  StereoGroup gone = StereoGroup::new_(StereoGroupKind::And, atom_ids({0}), {}).value();
  // This group names no atom, but its bond 0 ends on atom 0 and goes with it, which leaves the
  // group empty.
  StereoGroup bonds_only = StereoGroup::new_(StereoGroupKind::And, {}, bond_ids({0})).value();
  StereoGroup b = StereoGroup::new_(StereoGroupKind::Absolute, atom_ids({4}), bond_ids({2})).value();

  TopologyEditor e =
      TopologyEditor::from_topology(block(5, {{0, 1}, {1, 2}, {3, 4}}, sgroups, {a, gone, bonds_only, b}));
  ASSERT_TRUE(e.remove_atom(AtomId(0)).has_value());
  auto [out, mapping] = apply(std::move(e));

  ASSERT_EQ(out.substance_groups().size(), 2u);
  const SubstanceGroup& g0 = out.substance_groups()[0];
  EXPECT_EQ(g0.id, SubstanceGroupId(0));
  EXPECT_EQ(g0.atoms, atom_ids({2, 3}));
  EXPECT_EQ(g0.bonds, bond_ids({0, 1}));
  // The Contained entry moves from key 2 to key 1. The Crossing entry is not carried over,
  // although its bond survives as row 0 and is still in the bond list.
  EXPECT_EQ(g0.bond_roles, (std::map<BondId, SGroupBondRole>{{BondId(1), SGroupBondRole::Contained}}));
  EXPECT_EQ(g0.attach_points[0].atom, AtomId(3));
  EXPECT_EQ(g0.attach_points[0].leaving_atom, AtomId(2));
  const SubstanceGroup& g1 = out.substance_groups()[1];
  // Old group 3 closes the gap left by groups 1 and 2 and becomes group 1; its parent 0 keeps its
  // number.
  EXPECT_EQ(g1.id, SubstanceGroupId(1));
  EXPECT_EQ(g1.parent, SubstanceGroupId(0));
  EXPECT_EQ(g1.atoms, atom_ids({1}));

  ASSERT_EQ(out.stereo_groups().size(), 2u);
  EXPECT_EQ(out.stereo_groups()[0].atoms, atom_ids({0, 2}));
  // Unlike the ids of substance groups, the id and write_id of a stereo group are carried over as
  // they are.
  EXPECT_EQ(out.stereo_groups()[0].id, 7u);
  EXPECT_EQ(out.stereo_groups()[0].write_id, 2u);
  EXPECT_EQ(out.stereo_groups()[0].kind, StereoGroupKind::Or);
  EXPECT_EQ(out.stereo_groups()[1].bonds, bond_ids({1}));
}

// Atom 4 refers to atoms 2 and 3 without being bonded to them. Losing a target fails the whole
// batch, where a stereo group would just shrink.
TEST(ApplyEdit, TemplateAttachmentLosingItsTarget) {
  TopologyBlock t = block(5, {{0, 1}});
  std::vector<Atom> rows = t.atoms();
  rows[4].properties.rare_for_edit().template_attachment_order =
      TemplateAttachmentOrder::new_({{AtomId(2), "A"}, {AtomId(3), "B"}}).value();
  TopologyEditor e =
      TopologyEditor::from_topology(TopologyBlock::from_parts(rows, t.bonds(), {}, {}).value());
  // A copy is needed because apply_edit consumes the first editor, and the second half starts
  // again from the unedited state.
  TopologyEditor keep = e;
  ASSERT_TRUE(e.remove_atom(AtomId(2)).has_value());
  auto r = apply_edit(std::move(e));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "atom 4 template attachment remap failed: template attachment entry 0 loses referenced atom 2");
  ASSERT_NE(r.error().cause(), nullptr);
  EXPECT_EQ(r.error().cause()->debug_text(), "TargetRemoved { position: 0, target: AtomId(2) }");

  ASSERT_TRUE(keep.remove_atom(AtomId(0)).has_value());
  auto [out, mapping] = apply(std::move(keep));
  // The holder moves from row 4 to row 3 and its targets from 2 and 3 to 1 and 2; labels and entry
  // order stay.
  EXPECT_EQ(out.atom(AtomId(3)).properties.rare().template_attachment_order->entries,
            (std::vector<TemplateAttachment>{{AtomId(1), "A"}, {AtomId(2), "B"}}));
}

TEST(TopologyEditError, CausesAndDebugText) {
  // The same kind of stereo error is exposed in two ways: InvalidResult puts it into its own
  // message and reports no cause, while the StereoGroup variant returns one.
  TopologyEditError invalid =
      TopologyEditError::InvalidResult{TopologyError::StereoGroup{StereoGroupError::DuplicateAtom{}}};
  EXPECT_EQ(invalid.cause(), nullptr);
  EXPECT_EQ(invalid.message(), "invalid edited topology: Duplicate atom in StereoGroup");
  TopologyEditError stereo = TopologyEditError::StereoGroup{StereoGroupError::DuplicateBond{}};
  ASSERT_NE(stereo.cause(), nullptr);
  EXPECT_EQ(stereo.debug_text(), "StereoGroup(DuplicateBond)");
  TopologyEditError cycle = TopologyEditError::SourceGroupParentCycle{SubstanceGroupId(3)};
  EXPECT_EQ(cycle.message(), "source SubstanceGroup SubstanceGroupId(3) has a cyclic raw PARENT hierarchy");
  EXPECT_EQ(TopologyEditError(TopologyEditError::NullBondAtom{}).debug_text(), "NullBondAtom");
  EXPECT_EQ(
      TopologyEditError(TopologyEditError::InvalidMapping{MappingError::Length{"atom", "old_to_new", 1, 2}})
          .message(),
      "invalid topology mapping: atom old_to_new mapping has 1 rows, expected 2");
  // Ties the name to position 18, so adding or moving a variant ahead of InvalidResult makes this
  // fail.
  EXPECT_EQ(TopologyEditError::variant_names[18], "InvalidResult");
}

}  // namespace
}  // namespace brevantis::model::topology

namespace brevantis::model::topology {
namespace {

// Random batches on random graphs: whatever is removed or added, the result
// is a valid block, the mapping is consistent and order-preserving, and every
// surviving row is its source row renumbered.
TEST(ApplyEdit, RandomBatchesKeepRowsAndMappingConsistent) {
  // The fixed seed gives the same sequence of batches on every run, so a failing round can be
  // reproduced.
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    const size_t n = 1 + rng() % 25;
    std::vector<Atom> rows = testing::atoms(n);
    // With at most 25 atoms the elements run from 1 to 25 without repeats, so an atom that lands
    // in the wrong row is recognised by its element.
    for (size_t i = 0; i < n; ++i) rows[i].element = static_cast<uint8_t>(1 + i % 100);
    std::vector<Bond> brows;
    std::set<std::pair<size_t, size_t>> seen;
    for (size_t k = 0; k < 2 * n; ++k) {
      size_t a = rng() % n, b = rng() % n;
      // The pair is ordered for the lookup, so 3-1 and 1-3 count as one bond, while the bond
      // itself keeps the direction drawn. Self-loops and repeats are skipped before a row is used,
      // which keeps brows.size() equal to the next id.
      if (a == b || !seen.insert({std::min(a, b), std::max(a, b)}).second) continue;
      Bond bond = testing::bond(brows.size(), a, b, BondOrder::Double);
      if (rng() % 3 == 0) {
        bond.stereo = BondStereo::Trans;
        // The references are arbitrary atoms, possibly equal or unrelated to the bond, so the
        // batch must cope with lists that make no chemical sense.
        bond.stereo_atoms = {AtomId(rng() % n), AtomId(rng() % n)};
      }
      brows.push_back(std::move(bond));
    }
    std::vector<StereoGroup> stereo;
    // With a single atom, 0 and n - 1 would be the same atom and the group would hold a duplicate.
    if (n >= 2)
      stereo.push_back(StereoGroup::new_(StereoGroupKind::Or, testing::atom_ids({0, n - 1}), {}).value());
    auto source = TopologyBlock::from_parts(rows, brows, {}, stereo).value();

    TopologyEditor e = TopologyEditor::from_shared_topology(source);
    std::vector<bool> gone(n, false);
    // The same atom can be drawn twice, so this also requires that removing a flagged atom again
    // succeeds.
    for (size_t k = 0; k < n / 3; ++k) {
      size_t a = rng() % n;
      ASSERT_TRUE(e.remove_atom(AtomId(a)).has_value());
      gone[a] = true;
    }
    for (size_t k = 0; k < 3 && n >= 2; ++k) {
      size_t a = rng() % n, b = rng() % n;
      // An addition may be refused as a self-loop or a duplicate, and its result is ignored
      // because a refusal leaves the bonds as they were. A removal must succeed even when the two
      // atoms share no bond or are the same atom.
      if (rng() % 2 == 0) {
        (void)e.add_bond_with_order(AtomId(a), AtomId(b), BondOrder::Single);
      } else {
        ASSERT_TRUE(e.remove_bond_between(AtomId(a), AtomId(b)).has_value());
      }
    }
    // Rows and flags are copied before the editor is moved into apply_edit; the expected bonds are
    // worked out from them.
    const std::vector<Bond> working = e.bonds;
    const std::vector<bool> bond_flags = e.removed_bonds;
    auto r = apply_edit(std::move(e));
    ASSERT_TRUE(r.has_value()) << r.error().message();
    const auto& [out, m] = *r;
    ASSERT_TRUE(m.validate(n, source.bond_count(), out.atom_count(), out.bond_count()).has_value());
    auto increasing = [](const RowMap& list) {
      auto kept = TopologyMapping::kept_indices(list);
      return std::is_sorted(kept.begin(), kept.end());
    };
    EXPECT_TRUE(increasing(m.atom_new_to_old) && increasing(m.bond_new_to_old));
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(m.atom_old_to_new[i].has_value(), !gone[i]);
      if (m.atom_old_to_new[i]) {
        EXPECT_EQ(out.atoms()[*m.atom_old_to_new[i]].element, rows[i].element);
      }
    }
    // Appended bonds that survive follow the source survivors, in row order.
    std::vector<size_t> appended;
    // The batch adds no atoms, so the ends of each working bond index gone directly. A bond row
    // survives if neither its own flag nor one of its ends is set.
    for (size_t j = source.bond_count(); j < working.size(); ++j) {
      if (!bond_flags[j] && !gone[working[j].begin.value] && !gone[working[j].end.value])
        appended.push_back(j);
    }
    size_t next_appended = 0;
    for (size_t k = 0; k < out.bond_count(); ++k) {
      const Bond& b = out.bonds()[k];
      // Stops the test before appended is indexed past its end if the result holds more sourceless
      // bonds than expected.
      ASSERT_TRUE(m.bond_new_to_old[k] || next_appended < appended.size());
      // A row with a source is compared with that source row; a row without one takes the next
      // surviving appended bond. Reading the ends through atom_old_to_new is possible because a
      // surviving bond has two surviving atoms.
      const size_t j = m.bond_new_to_old[k] ? *m.bond_new_to_old[k] : appended[next_appended++];
      EXPECT_EQ(b.begin, AtomId(*m.atom_old_to_new[working[j].begin.value]));
      EXPECT_EQ(b.end, AtomId(*m.atom_old_to_new[working[j].end.value]));
    }
    // Catches appended bonds that should have survived but never reached the result.
    EXPECT_EQ(next_appended, appended.size());
  }
}

}  // namespace
}  // namespace brevantis::model::topology
