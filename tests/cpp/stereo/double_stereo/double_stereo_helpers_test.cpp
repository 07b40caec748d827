/*
 * Checks the helpers behind double-bond stereo one at a time, from reading slash directions around
 * an end to the wording of errors and warnings. Most tests build a small Mol, change a bond or
 * two, turn it into a topology with build() and call one helper with ids written as literals.
 * Those ids follow the order of the atom() and bond() calls, so moving or inserting a call changes
 * what an expectation refers to. Helpers that write take a WorkingTopology or a bond vector
 * instead. Several helpers answer through a reference argument such as `unknown` or `changed`,
 * which the test has to set to a known value beforehand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory_resource>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

#include "double_stereo_fixtures.hpp"
#include "model/properties/property_errors.hpp"
#include "stereo/double_stereo/double_stereo_warning.hpp"

namespace brevantis::stereo::double_stereo {
namespace {

using model::BondDirection;
using model::BondOrder;
using model::BondStereo;
using testing::Mol;

// F0-C1=C2-F3, the F-C1 bond written from F and marked "/".
Mol slashed_difluoroethene() {
  // Tests rely on this numbering: bond 0 is F0-C1, bond 1 is C1=C2 and bond 2 is C2-F3. Whatever a
  // test adds starts at atom 4 and bond 3.
  Mol m;
  const size_t f0 = m.atom(9), c1 = m.atom(), c2 = m.atom(), f3 = m.atom(9);
  // The direction belongs to the bond as written from F0, so an observer on C1 sees the opposite
  // one, EndDownRight.
  m.bond(f0, c1, BondOrder::Single, BondDirection::EndUpRight);
  m.double_bond(c1, c2);
  m.bond(c2, f3);
  return m;
}

// Copies the entries into a plain vector, so that a result can be compared with an expected list
// in one assertion.
std::vector<DirectionalNeighbor> listed(const DirectionalNeighbors& n) { return {n.begin(), n.end()}; }

TEST(DirectionalNeighbors, ReadsDirectionsFromTheAtom) {
  // Ranks are indexed by atom. The fifth entry is for the chlorine added further down; the
  // four-atom molecule is read with the same row.
  const std::vector<uint32_t> ranks{1, 2, 3, 4, 5};
  {
    const model::TopologyBlock t = slashed_difluoroethene().build();
    bool unknown = false;
    auto n = directional_neighbors(t, AtomId(1), BondId(1), ranks, unknown);
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(listed(*n), (std::vector<DirectionalNeighbor>{{AtomId(0), BondDirection::EndDownRight}}));
    // The other end has no direction at all.
    EXPECT_TRUE(directional_neighbors(t, AtomId(2), BondId(1), ranks, unknown)->empty());
    EXPECT_FALSE(unknown);
  }
  // A second neighbour without a direction gets the opposite one; with
  // equal ranks the list is empty.
  Mol m = slashed_difluoroethene();
  // The new atom is made while the arguments are evaluated, before bond() runs, so the chlorine is
  // atom 4 and bond 3 begins at C1.
  m.bond(1, m.atom(17));
  const model::TopologyBlock t = m.build();
  bool unknown = false;
  EXPECT_EQ(listed(*directional_neighbors(t, AtomId(1), BondId(1), ranks, unknown)),
            (std::vector<DirectionalNeighbor>{{AtomId(0), BondDirection::EndDownRight},
                                              {AtomId(4), BondDirection::EndUpRight}}));
  // Atoms 0 and 4, the two substituents of C1, now share rank 1. The ranks of the other atoms stay
  // distinct, so this tie alone empties the list.
  const std::vector<uint32_t> tied{1, 2, 3, 4, 1};
  EXPECT_TRUE(directional_neighbors(t, AtomId(1), BondId(1), tied, unknown)->empty());
}

// An end with more neighbours than the list holds in place lists them all,
// in adjacency order, as it does the few it holds in place.
TEST(DirectionalNeighbors, LongListsKeepEveryNeighbourInOrder) {
  // With the fluorine the list has extra + 1 entries, so its length runs from 2 to kHeld + 3 and
  // goes past what is held in place.
  for (size_t extra = 1; extra <= DirectionalNeighbors::kHeld + 2; ++extra) {
    SCOPED_TRACE(extra);
    Mol m = slashed_difluoroethene();
    std::vector<DirectionalNeighbor> expected{{AtomId(0), BondDirection::EndDownRight}};
    for (size_t i = 0; i < extra; ++i) {
      const size_t a = m.atom(17);
      // Additions alternate between no direction and down-right: for extra == 3 the new bonds
      // carry None, EndDownRight, None.
      m.bond(1, a, BondOrder::Single, i % 2 == 0 ? BondDirection::None : BondDirection::EndDownRight);
      // Written from the atom asked, so seen from it as written.
      expected.push_back({AtomId(a), i % 2 == 0 ? BondDirection::None : BondDirection::EndDownRight});
    }
    const model::TopologyBlock t = m.build();
    std::vector<uint32_t> ranks(t.atom_count());
    // Ranks 1, 2, 3 and so on keep the neighbours distinct. With extra == 1 a tie would empty the
    // list, as the test above shows.
    std::iota(ranks.begin(), ranks.end(), 1u);
    bool unknown = false;
    auto n = directional_neighbors(t, AtomId(1), BondId(1), ranks, unknown);
    ASSERT_TRUE(n.has_value());
    // Two neighbours complete each other's directions.
    if (extra == 1) expected[1].direction = BondDirection::EndUpRight;
    // With one addition, the fluorine's down-right gives the chlorine up-right. From two additions
    // on nothing is filled in, and entries without a direction stay None.
    EXPECT_EQ(n->size(), expected.size());
    EXPECT_EQ(listed(*n), expected);
  }
}

TEST(DirectionalNeighbors, WavyMarksRaiseTheUnknownFlag) {
  const std::vector<uint32_t> ranks{1, 2, 3, 4};
  // Each case puts one kind of mark on one bond, seen from C1 with bond 1 as the double bond: a
  // wavy direction, a stored property or the bond's own field. `bond` says whether the mark sits
  // on the neighbouring bond 0 or on the double bond itself.
  struct Case {
    const char* name;
    size_t bond;
    bool direction_unknown;
    bool property;
    bool flag;
  };
  const Case cases[] = {
      {"wavy neighbour", 0, true, false, false},
      {"marked neighbour", 0, false, true, false},
      {"marked double bond itself", 1, false, true, false},
      {"unknown-stereo field", 1, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mol m = slashed_difluoroethene();
    model::Bond& b = m.bonds[c.bond];
    if (c.direction_unknown) b.direction = BondDirection::Unknown;
    if (c.property) {
      // The value is text with a trailing blank, so these cases pass only if the reader tolerates
      // the blank and takes the number as nonzero.
      ASSERT_TRUE(b.properties.insert(kUnknownStereoKey, model::properties::PropertyValue::from_str("1 ")));
    }
    b.unknown_stereo = c.flag;
    // Starts at false for every case, since a true left by the case before would hide a mark that
    // went unnoticed.
    bool unknown = false;
    ASSERT_TRUE(directional_neighbors(m.build(), AtomId(1), BondId(1), ranks, unknown).has_value());
    EXPECT_TRUE(unknown);
  }
  // The value decides, not the presence of the key: a stored 0 leaves the flag down.
  Mol zero = slashed_difluoroethene();
  ASSERT_TRUE(zero.bonds[0].properties.insert(kUnknownStereoKey, model::properties::PropertyValue::from_int(0)));
  bool unknown = false;
  ASSERT_TRUE(directional_neighbors(zero.build(), AtomId(1), BondId(1), ranks, unknown).has_value());
  EXPECT_FALSE(unknown);

  // Text that is no number is an error rather than a yes or a no. The message names the bond and
  // gives None for the atom; its tail, after the colon, is not compared.
  Mol unreadable = slashed_difluoroethene();
  ASSERT_TRUE(unreadable.bonds[0].properties.insert(kUnknownStereoKey, model::properties::PropertyValue::from_str("x")));
  auto failed = directional_neighbors(unreadable.build(), AtomId(1), BondId(1), ranks, unknown);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind(), "NumericPropertyRead");
  EXPECT_TRUE(failed.error().message().starts_with(
      "property _UnknownStereo numeric read failed at atom None bond Some(BondId(0)): "));
}

TEST(FindNeighborBonds, PrefersDirectedAndMoreSharedBonds) {
  // C1 carries three single bonds (to atoms 0, 4, 5) besides the double
  // bond to C2, and a second double bond to atom 6 is noticed.
  Mol m;
  // Atom 3 stays without bonds; it is there so that the ids 4 to 6 exist.
  for (int i = 0; i < 7; ++i) m.atom();
  m.bond(0, 1);         // bond 0
  m.double_bond(1, 2);  // bond 1
  m.bond(1, 4);         // bond 2
  m.bond(5, 1);         // bond 3
  m.double_bond(1, 6);  // bond 4
  const model::TopologyBlock t = m.build();
  // `needs` and `counts` are indexed by bond id, with one entry for each of the five bonds. A
  // false in `needs` marks a bond that already has its direction.
  struct Case {
    const char* name;
    std::vector<bool> needs;
    std::vector<uint32_t> counts;
    std::optional<BondId> first;
    std::optional<BondId> second;
  };
  // In the first case bonds 0, 2 and 3 all count 1: bond 0 keeps first place, and second place
  // ends with bond 3, not bond 2. In the second, bond 2 wins with 2 against 1. In the third, bond
  // 3 comes first with a count of just 1, because its `needs` entry is false, and bond 2 follows.
  const Case cases[] = {
      {"all equal: first found stays first",
       {true, true, true, true, false},
       {1, 0, 1, 1, 0},
       BondId(0),
       BondId(3)},
      {"a larger count wins", {true, true, true, true, false}, {1, 0, 2, 1, 0}, BondId(2), BondId(3)},
      {"an already directed bond wins",
       {true, true, true, false, false},
       {1, 0, 2, 1, 0},
       BondId(3),
       BondId(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for every case, so that a true from the previous one cannot stand in for noticing bond
    // 4.
    bool double_seen = false;
    auto found = find_neighbor_bonds(t, c.needs, c.counts, BondId(1), AtomId(1), double_seen);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->first, c.first);
    EXPECT_EQ(found->second, c.second);
    EXPECT_FALSE(found->squiggle);
    EXPECT_TRUE(double_seen);
  }
  // A wavy bond ends the walk.
  Mol wavy = m;
  // Bond 0 is met before the wavy bond 2 and bond 3 after it. The result therefore holds bond 0,
  // no second bond and the squiggle mark.
  wavy.bonds[2].direction = BondDirection::Unknown;
  bool double_seen = false;
  auto found = find_neighbor_bonds(wavy.build(), std::vector<bool>(5, true), std::vector<uint32_t>(5, 1),
                                   BondId(1), AtomId(1), double_seen);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, (NeighborCarriers{BondId(0), std::nullopt, true}));
}

TEST(Geometry, LinearArrangementAndDihedral) {
  EXPECT_TRUE(is_linear_arrangement({1, 0, 0}, {-2, 0, 0}));
  EXPECT_TRUE(is_linear_arrangement({1, 0, 0}, {-1, 0.03, 0}));   // about 178.3 degrees
  EXPECT_FALSE(is_linear_arrangement({1, 0, 0}, {-1, 0.05, 0}));  // about 177.1 degrees
  // Vectors pointing the same way, at 0 degrees, do not count as linear; they have to point apart.
  EXPECT_FALSE(is_linear_arrangement({1, 0, 0}, {1, 0, 0}));
  // These vectors stand at right angles, yet the answer is true because the first is just 1e-4
  // long.
  EXPECT_TRUE(is_linear_arrangement({1e-4, 0, 0}, {0, 1, 0}));  // degenerate

  // The axis runs along x, so the angle depends on the y and z offsets of the outer points. The
  // first point lies at +y; a last point at +y gives 0, at -y pi, at equal y and z pi/4, and at +z
  // pi/2.
  const model::Point3D p2{0, 0, 0};
  const model::Point3D p3{1, 0, 0};
  EXPECT_DOUBLE_EQ(dihedral_angle({0, 1, 0}, p2, p3, {1, 1, 0}), 0.0);
  EXPECT_DOUBLE_EQ(dihedral_angle({0, 1, 0}, p2, p3, {1, -1, 0}), std::numbers::pi);
  EXPECT_NEAR(dihedral_angle({0, 1, 0}, p2, p3, {1, 1, 1}), std::numbers::pi / 4, 1e-12);
  // Exactly 90 degrees counts as trans in the direction update.
  EXPECT_GE(dihedral_angle({0, 1, 0}, p2, p3, {1, 0, 1}), std::numbers::pi / 2);
}

TEST(SetDirectionRelative, StoresTheDirectionAsSeenFromTheAtom) {
  Mol m = slashed_difluoroethene();
  std::vector<model::Bond> bonds = m.bonds;
  // Asking from the bond's end atom flips the direction, and `reverse` flips it once more. From C1
  // with `reverse`, up-right is flipped twice and stored as up-right; from F0 with `reverse`,
  // down-right is flipped once and also stored as up-right.
  struct Case {
    size_t atom;
    BondDirection direction;
    bool reverse;
    BondDirection stored;
  };
  // Bond 0 runs F0 -> C1.
  const Case cases[] = {
      {0, BondDirection::EndUpRight, false, BondDirection::EndUpRight},
      {1, BondDirection::EndUpRight, false, BondDirection::EndDownRight},
      {1, BondDirection::EndUpRight, true, BondDirection::EndUpRight},
      {0, BondDirection::EndDownRight, true, BondDirection::EndUpRight},
  };
  // Every case writes the same bond, so a new direction has to replace the one stored before.
  for (const Case& c : cases) {
    ASSERT_TRUE(set_direction_relative(bonds, BondId(0), AtomId(c.atom), c.direction, c.reverse).has_value());
    EXPECT_EQ(bonds[0].direction, c.stored);
  }
  // A wedge is no slash direction, so it gives an error.
  auto bad = set_direction_relative(bonds, BondId(0), AtomId(0), BondDirection::BeginWedge, false);
  EXPECT_EQ(bad.error().message(), "bond direction BeginWedge is not slash/backslash stereo");
}

TEST(UpdateDoubleBondNeighbors, Errors) {
  Mol m = slashed_difluoroethene();
  // Prepares one bond for each error: bond 1 claims E without reference atoms and bond 3 is
  // aromatic. Bond 9, asked for below, does not exist. The rows made after this have one entry for
  // each of the four bonds.
  m.bonds[0].direction = BondDirection::None;
  m.bonds[1].stereo = BondStereo::E;  // no references
  m.bond(2, m.atom(), BondOrder::Aromatic);
  WorkingTopology work = WorkingTopology::open(m.build());
  std::vector<bool> needs(4, true);
  const std::vector<uint32_t> counts(4, 1);
  const std::pmr::vector<std::pmr::vector<BondId>> follow(4);
  bool changed = false;
  auto run = [&](size_t bond) {
    // Refilled before each call, because a bond whose entry is false returns early with success
    // and its error would not show.
    needs.assign(4, true);
    return update_double_bond_neighbors(work, BondId(bond), std::nullopt, needs, counts, follow, changed);
  };
  EXPECT_EQ(run(9).error().message(), "bond 9 is out of range for 4 bonds");
  EXPECT_EQ(run(3).error().message(), "bond 3 has order Aromatic, expected Double");
  EXPECT_EQ(run(1).error().message(), "bond 1 stereo E requires two stereo references");
  // A bond that no longer needs a direction is left alone.
  needs.assign(4, false);
  // Bond 1 still lacks its references, which was an error just above. Success here shows that the
  // need for a direction is checked before the references are.
  EXPECT_TRUE(update_double_bond_neighbors(work, BondId(1), std::nullopt, needs, counts, follow, changed));
  EXPECT_FALSE(changed);
}

TEST(ControllingSlots, FillsSlotsInAdjacencyOrder) {
  // C0=C1 with C0 bonded to nothing else and C1 to 2, 3 and 4 (degree 4);
  // C5=C3 with C3 bonded to C1.
  Mol m;
  for (int i = 0; i < 6; ++i) m.atom();
  m.double_bond(0, 1);
  m.bond(1, 2);
  m.bond(3, 1);
  m.bond(1, 4);
  m.double_bond(5, 3);
  const model::TopologyBlock t = m.build();

  // Without another neighbour, both slots of C0 are implicit.
  auto lone = controlling_slots(t, BondId(0), AtomId(0), "begin");
  ASSERT_TRUE(lone.has_value());
  EXPECT_EQ(*lone, (ControllingSlots{ControllingSlot::implicit(), ControllingSlot::implicit()}));
  EXPECT_EQ(controlling_slots(t, BondId(0), AtomId(1), "end").error().message(),
            "bond 0 end endpoint has invalid degree 4");

  // Leaving out bond 4 itself, C3 has one neighbour, C1. It takes the first slot, and the second
  // is implicit.
  auto two = controlling_slots(t, BondId(4), AtomId(3), "end");
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(*two, (ControllingSlots{ControllingSlot::present(AtomId(1)), ControllingSlot::implicit()}));
  EXPECT_EQ(debug_string(two->first), "Present(AtomId(1))");
  // The two lookups name the same slot in different ways: false and index 0 both mean the first
  // one.
  EXPECT_EQ(controlling_slot_of(*two, AtomId(1), BondId(4), "end"), false);
  EXPECT_EQ(controlling_slot_index(*two, AtomId(1), BondId(4), "end"), size_t{0});
  // An atom that is in neither slot is an error; the implicit slot does not stand in for it.
  EXPECT_EQ(controlling_slot_of(*two, AtomId(2), BondId(4), "end").error().message(),
            "bond 4 end controlling atom 2 does not match either slot");
  // Asked about a bond that does not touch it, a degree-3 atom has three
  // candidates for two slots.
  Mol three = slashed_difluoroethene();
  // Degree 3 gets past the check that refused degree 4 above. It fails later, when F0, C2 and Cl4
  // compete for two places because bond 2 excludes none of them.
  three.bond(1, three.atom(17));
  EXPECT_EQ(controlling_slots(three.build(), BondId(2), AtomId(1), "begin").error().message(),
            "bond 2 begin endpoint degree 3 exceeds two controlling slots");
}

TEST(ValidateStereoReferences, ChecksEachEndInOrder) {
  Mol m = slashed_difluoroethene();
  m.bond(1, m.atom(17));  // Cl4 on C1
  const model::TopologyBlock t = m.build();
  // For C1=C2 the begin reference may be atom 0 or 4 and the end reference atom 3. A null `error`
  // means that the pair is accepted. Atom 99 does not exist and is reported like any other atom
  // that is no neighbour.
  struct Case {
    size_t begin_ref;
    size_t end_ref;
    const char* error;
  };
  const Case cases[] = {
      {0, 3, nullptr},
      {4, 3, nullptr},
      {2, 3, "bond 1 begin reference 2 is the opposite endpoint"},
      {3, 3, "bond 1 begin reference 3 is not an endpoint neighbor"},
      {99, 3, "bond 1 begin reference 99 is not an endpoint neighbor"},
      {0, 1, "bond 1 end reference 1 is the opposite endpoint"},
      {0, 4, "bond 1 end reference 4 is not an endpoint neighbor"},
  };
  for (const Case& c : cases) {
    auto r = validate_stereo_references(t, BondId(1), AtomId(c.begin_ref), AtomId(c.end_ref));
    if (c.error == nullptr) {
      EXPECT_TRUE(r.has_value()) << c.begin_ref << " " << c.end_ref;
    } else {
      ASSERT_FALSE(r.has_value()) << c.error;
      EXPECT_EQ(r.error().message(), c.error);
    }
  }
}

TEST(SetStereoAnyWithDefaultReferences, LowestAtLowerEndHighestAtHigherEnd) {
  // Double bond written from the higher atom: C3=C1, with 0 and 5 on C1 and
  // 2 and 4 on C3.
  Mol m;
  for (int i = 0; i < 6; ++i) m.atom();
  // The old references 2 and 5 are the neighbours that the defaults do not pick, so leaving either
  // in place would be noticed.
  m.double_bond(3, 1, BondStereo::E, {2, 5});
  // Atom 5 is bonded to C1 before atom 0, so taking the first neighbour listed would not give the
  // lowest one.
  m.bond(5, 1);
  m.bond(1, 0);
  m.bond(2, 3);
  m.bond(3, 4);
  WorkingTopology work = WorkingTopology::open(m.build());
  // Atom 1 is the lower end and takes its lowest neighbour, 0; atom 3 is the higher end and takes
  // its highest, 4. They are stored begin atom first, which gives 4, 0 and not 0, 4.
  EXPECT_EQ(set_stereo_any_with_default_references(work, BondId(0)), true);
  EXPECT_EQ(work.bonds[0].stereo, BondStereo::Any);
  // (reference of the begin atom 3, reference of the end atom 1)
  EXPECT_EQ(work.bonds[0].stereo_atoms, (std::vector<AtomId>{AtomId(4), AtomId(0)}));

  // Atom 0 has no neighbour besides its double-bond partner, so no reference exists for that end.
  // The call returns false and leaves the E as it was.
  Mol bare;
  bare.atom();
  bare.atom();
  bare.atom();
  bare.double_bond(0, 1, BondStereo::E, {});
  bare.bond(1, 2);
  WorkingTopology lone = WorkingTopology::open(bare.build());
  EXPECT_EQ(set_stereo_any_with_default_references(lone, BondId(0)), false);
  EXPECT_EQ(lone.bonds[0].stereo, BondStereo::E);
}

TEST(AtomHasUnknownStereo, FlagOrProperty) {
  Mol m;
  for (int i = 0; i < 4; ++i) m.atom();
  // One atom for each way to answer: the field, a nonzero unsigned value, a stored zero, and a
  // value too large for a signed int.
  m.atoms[0].properties.unknown_stereo = true;
  ASSERT_TRUE(m.atoms[1].properties.props.insert(kUnknownStereoKey, model::properties::PropertyValue::from_uint(2)));
  ASSERT_TRUE(m.atoms[2].properties.props.insert(kUnknownStereoKey, model::properties::PropertyValue::from_int(0)));
  ASSERT_TRUE(
      m.atoms[3].properties.props.insert(kUnknownStereoKey, model::properties::PropertyValue::from_uint(3000000000u)));
  EXPECT_EQ(atom_has_unknown_stereo(m.atoms, 0), true);
  EXPECT_EQ(atom_has_unknown_stereo(m.atoms, 1), true);
  EXPECT_EQ(atom_has_unknown_stereo(m.atoms, 2), false);
  // 3000000000 is above 2147483647, the largest 32-bit signed int. It is reported as an overflow
  // instead of wrapping to a negative number, which would read as nonzero. This time the message
  // names the atom and gives None for the bond.
  auto overflow = atom_has_unknown_stereo(m.atoms, 3);
  ASSERT_FALSE(overflow.has_value());
  EXPECT_EQ(overflow.error().message(),
            "property _UnknownStereo unsigned value 3000000000 causes positive_overflow converting UInt to "
            "signed int at atom Some(AtomId(3)) bond None");
}

TEST(DoubleBondStereoErrorTexts, CatalogueForms) {
  // These texts are compared word for word and built without a molecule, so any rewording of a
  // message has to be made here too. Where two counts appear, the actual one comes before the
  // expected one.
  EXPECT_EQ(
      DoubleBondStereoError(DoubleBondStereoError::NotDoubleBond{BondId(2), BondOrder::Aromatic}).message(),
      "bond 2 has order Aromatic, expected Double");
  EXPECT_EQ(DoubleBondStereoError(DoubleBondStereoError::RankCount{3, 4}).message(),
            "rank row has 3 entries, expected 4");
  EXPECT_EQ(DoubleBondStereoError(DoubleBondStereoError::RingRowCount{"bond", 3, 4}).debug_text(),
            "RingRowCount { dimension: \"bond\", actual: 3, expected: 4 }");
  const StereoAtomWarning duplicate{StereoAtomWarning::DuplicateCipRanks{AtomId(3)}};
  const StereoAtomWarning unassigned{StereoAtomWarning::UnassignedStereoAtoms{BondId(5)}};
  // This warning carries atom 3 but does not print it, while the next one does print its bond.
  EXPECT_EQ(duplicate.text(), "Warning: duplicate CIP ranks found in findHighestCIPNeighbor()");
  EXPECT_EQ(unassigned.text(), "Unable to assign stereo atoms for bond 5");
}

}  // namespace
}  // namespace brevantis::stereo::double_stereo
