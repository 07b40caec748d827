/*
 * Checks which hydrogens select_removal_candidates offers for removal, and which warnings it gives
 * for those it holds back. Small molecules are written as atom and bond lists, turned into a
 * TopologyBlock by build, passed to the selector, and read back as plain indices through ids. The
 * large table runs each molecule with default parameters, with warnings off, and with its own
 * option changed. The tests after it cover wedged bonds, substance groups and explicit query rows,
 * where one molecule is tried under several settings. Nothing is removed here: the selector is
 * handed a const topology or a temporary, and just its result is compared.
 */
#include "hydrogens/hydrogens_select.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace brevantis::hydrogens {
namespace {

using model::BondOrder;
using W = HydrogenWarning;

// Filled by position, so field order matters to every table row: {6} is a neutral carbon, {1, 0,
// 2} a hydrogen of isotope 2, and {1, 0, 0, 3} a hydrogen with map number 3.
struct At {
  uint8_t z;
  int8_t charge = 0;
  uint16_t isotope = 0;
  uint32_t map = 0;
  model::ChiralTag tag = model::ChiralTag::Unspecified;
};
// The ends are positions in the atom list given to build. {0, 1} alone means a single bond without
// direction or stereo.
struct Bd {
  size_t begin, end;
  BondOrder order = BondOrder::Single;
  model::BondDirection direction = model::BondDirection::None;
  model::BondStereo stereo = model::BondStereo::None;
};

// Ids are handed out by list position, so an index written in a test is also the AtomId or BondId
// in the result. The outcome of from_parts is dereferenced without a check, so the lists must
// describe a topology it accepts.
model::TopologyBlock build(std::vector<At> atoms, std::vector<Bd> bonds,
                           std::vector<model::SubstanceGroup> groups = {}) {
  std::vector<model::Atom> rows;
  for (const At& a : atoms) {
    model::Atom atom = model::Atom::new_(AtomId(rows.size()), a.z);
    atom.properties.formal_charge = a.charge;
    // Zero stands for "not set" for both isotope and map number. The rare properties are opened
    // for editing just when there is a value to store, so a plain atom is left as new_ made it.
    if (a.isotope != 0) atom.properties.rare_for_edit().isotope = a.isotope;
    if (a.map != 0) atom.properties.rare_for_edit().atom_map = a.map;
    atom.properties.chiral_tag = a.tag;
    rows.push_back(std::move(atom));
  }
  std::vector<model::Bond> bond_rows;
  for (const Bd& b : bonds) {
    model::Bond bond = model::Bond::new_(BondId(bond_rows.size()), AtomId(b.begin), AtomId(b.end), b.order);
    bond.direction = b.direction;
    bond.stereo = b.stereo;
    bond_rows.push_back(std::move(bond));
  }
  return *model::TopologyBlock::from_parts(std::move(rows), std::move(bond_rows), std::move(groups), {});
}

// Keeps the order of the candidates, so comparing the result with a literal list checks their
// order as well as their membership.
std::vector<size_t> ids(const RemovalSelection& s) {
  std::vector<size_t> out;
  for (AtomId a : s.candidates) out.push_back(a.value);
  return out;
}

TEST(RemoveHsParams, DefaultsKeepHydrogensThatCarryInformation) {
  const RemoveHsParams p;
  // One failure here says that some default in the group changed, not which one. The same holds
  // for the group below, where a single true flag makes the whole expression true.
  EXPECT_TRUE(p.remove_with_wedged_bond && p.remove_mapped && p.remove_in_sgroups && p.show_warnings &&
              p.remove_nonimplicit && p.sanitize);
  EXPECT_FALSE(p.remove_degree_zero || p.remove_higher_degrees || p.remove_only_h_neighbors ||
               p.remove_isotopes || p.remove_and_track_isotopes || p.remove_dummy_neighbors ||
               p.remove_defining_bond_stereo || p.remove_with_query || p.update_explicit_count ||
               p.remove_hydrides || p.remove_nontetrahedral_neighbors);
}

TEST(HydrogenSelection, CasesUnderDefaultsAndWithTheOptionThatAdmitsThem) {
  using model::BondDirection;
  using model::BondStereo;
  // by_default and admitted hold atom indices. admit edits a fresh default parameter set in place,
  // so each row shows the effect of its own option and no other.
  struct Case {
    std::string name;
    model::TopologyBlock topology;
    std::vector<size_t> by_default;
    std::vector<W> warnings;
    std::function<void(RemoveHsParams&)> admit;
    std::vector<size_t> admitted;
  };
  std::vector<Case> cases;
  // The baseline row: admit does nothing, and both lists are the same.
  cases.push_back({"methane",
                   build({{6}, {1}, {1}, {1}, {1}}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}),
                   {1, 2, 3, 4},
                   {},
                   [](RemoveHsParams&) {},
                   {1, 2, 3, 4}});
  // Atom 1 has no bond at all, so this is the degree-zero case. The warning names the hydrogen
  // alone, as there is no neighbour to report.
  cases.push_back({"isolated hydrogen",
                   build({{6}, {1}}, {}),
                   {},
                   {W{W::IsolatedHydrogen{AtomId(1)}}},
                   [](RemoveHsParams& p) { p.remove_degree_zero = true; },
                   {1}});
  // Each hydrogen has just the other as its neighbour, so the option admits both ends at once. By
  // default both stay, and no warning is given.
  cases.push_back({"dihydrogen",
                   build({{1}, {1}}, {{0, 1}}),
                   {},
                   {},
                   [](RemoveHsParams& p) { p.remove_only_h_neighbors = true; },
                   {0, 1}});
  cases.push_back({"deuterium",
                   build({{6}, {1, 0, 2}}, {{0, 1}}),
                   {},
                   {},
                   [](RemoveHsParams& p) { p.remove_isotopes = true; },
                   {1}});
  // Same molecule as the row before, with the other isotope option: either one is enough by itself
  // to admit atom 1.
  cases.push_back({"tracked deuterium",
                   build({{6}, {1, 0, 2}}, {{0, 1}}),
                   {},
                   {},
                   [](RemoveHsParams& p) { p.remove_and_track_isotopes = true; },
                   {1}});
  // The hydrogen sits between two borons and so has degree 2.
  cases.push_back({"bridging hydrogen",
                   build({{5}, {1}, {5}}, {{0, 1}, {1, 2}}),
                   {},
                   {},
                   [](RemoveHsParams& p) { p.remove_higher_degrees = true; },
                   {1}});
  cases.push_back({"hydrogen on a dummy atom",
                   build({{0}, {1}}, {{0, 1}}),
                   {},
                   {W{W::DummyAtomNeighbor{AtomId(1), AtomId(0)}}},
                   [](RemoveHsParams& p) { p.remove_dummy_neighbors = true; },
                   {1}});
  // The centre has two ligands, atoms 0 and 2, so its tag holds and keeps the hydrogen. The
  // warning gives the hydrogen first and the centre second.
  cases.push_back({"hydrogen on an octahedral centre",
                   build({{1}, {78, 0, 0, 0, model::ChiralTag::Octahedral}, {17}}, {{0, 1}, {1, 2}}),
                   {},
                   {W{W::NonTetrahedralStereoNeighbor{AtomId(0), AtomId(1)}}},
                   [](RemoveHsParams& p) { p.remove_nontetrahedral_neighbors = true; },
                   {0}});
  // The clean-up drops a tag with fewer than two ligands, or more than its
  // shape has positions: no hydrogen stays for it.
  cases.push_back({"hydrogen on an octahedral centre the clean-up drops",
                   build({{1}, {78, 0, 0, 0, model::ChiralTag::Octahedral}}, {{0, 1}}),
                   {0},
                   {},
                   [](RemoveHsParams& p) { p.remove_nontetrahedral_neighbors = true; },
                   {0}});
  cases.push_back({"hydride on a metal",
                   build({{3}, {1, -1}}, {{0, 1}}),
                   {},
                   {},
                   [](RemoveHsParams& p) { p.remove_hydrides = true; },
                   {1}});
  // The stereo mark is on bond 1, the double bond, not on the N-H bond. Atom 0 is the nitrogen's
  // one other neighbour, so the E label depends on it.
  cases.push_back({"imine hydrogen defining E stereo",
                   build({{1}, {7}, {6}, {6}},
                         {{0, 1}, {1, 2, BondOrder::Double, BondDirection::None, BondStereo::E}, {2, 3}}),
                   {},
                   {},
                   [](RemoveHsParams& p) { p.remove_defining_bond_stereo = true; },
                   {0}});
  // No stereo is set on the double bond here. The direction on the N-H bond is enough to keep the
  // hydrogen, and the same option admits it.
  cases.push_back({"imine hydrogen whose bond carries a direction",
                   build({{1}, {7}, {6}},
                         {{0, 1, BondOrder::Single, BondDirection::EndUpRight}, {1, 2, BondOrder::Double}}),
                   {},
                   {},
                   [](RemoveHsParams& p) { p.remove_defining_bond_stereo = true; },
                   {0}});
  // This option works the other way round from most rows: it is on by default and turning it off
  // shrinks the list. Atom 1 has map 3 and stays, while atom 2 has map 0 and still goes.
  cases.push_back({"mapped hydrogen (map 0 counts as unmapped)",
                   build({{6}, {1, 0, 0, 3}, {1}}, {{0, 1}, {0, 2}}),
                   {1, 2},
                   {},
                   [](RemoveHsParams& p) { p.remove_mapped = false; },
                   {2}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto defaults = select_removal_candidates(c.topology, RemoveHsParams{});
    EXPECT_EQ(ids(defaults), c.by_default);
    EXPECT_EQ(defaults.warnings, c.warnings);
    // Turning warnings off must empty the list for each row. This matters for the rows that do
    // warn, such as the dummy-atom one.
    RemoveHsParams quiet;
    quiet.show_warnings = false;
    EXPECT_TRUE(select_removal_candidates(c.topology, quiet).warnings.empty());
    RemoveHsParams p;
    c.admit(p);
    EXPECT_EQ(ids(select_removal_candidates(c.topology, p)), c.admitted);
  }
}

// Bond 0, the one to the hydrogen, is the only bond with a direction. With the option off, the
// hydrogen stays and the warning names both atom 1 and bond 0.
TEST(HydrogenSelection, WedgedHydrogenGoesUnlessAskedToStay) {
  const auto t = build({{6}, {1}, {9}, {17}, {35}},
                       {{0, 1, BondOrder::Single, model::BondDirection::BeginWedge}, {0, 2}, {0, 3}, {0, 4}});
  EXPECT_EQ(ids(select_removal_candidates(t, RemoveHsParams{})), std::vector<size_t>{1});
  RemoveHsParams p;
  p.remove_with_wedged_bond = false;
  const auto kept = select_removal_candidates(t, p);
  EXPECT_TRUE(kept.candidates.empty());
  EXPECT_EQ(kept.warnings, (std::vector<W>{W{W::WedgedBond{AtomId(1), BondId(0)}}}));
}

TEST(HydrogenSelection, SubstanceGroupsHoldTheirHydrogens) {
  // A group listing only the two hydrogens of methylene chloride.
  auto group = model::SubstanceGroup::new_(SubstanceGroupId(0), model::SubstanceGroupKind{});
  // Both members are hydrogens, so taking them out would leave the group with no atoms. They stay
  // whichever way remove_in_sgroups is set.
  group.atoms = {AtomId(1), AtomId(2)};
  const auto t = build({{6}, {1}, {1}, {17}, {17}}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}, {group});
  EXPECT_TRUE(select_removal_candidates(t, RemoveHsParams{}).candidates.empty());
  RemoveHsParams p;
  p.remove_in_sgroups = false;
  EXPECT_TRUE(select_removal_candidates(t, p).candidates.empty());

  // A group listing the carbon too: under the defaults its hydrogens go, and
  // with `remove_in_sgroups` false every listed hydrogen stays.
  group.atoms = {AtomId(0), AtomId(1)};
  // The group was copied into the first topology, so changing its atom list above affects just
  // this second one.
  const auto t2 = build({{6}, {1}, {1}, {17}, {17}}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}, {group});
  EXPECT_EQ(ids(select_removal_candidates(t2, RemoveHsParams{})), (std::vector<size_t>{1, 2}));
  // Atom 1 is listed and stays. Atom 2 is not in the group, so the option does not hold it.
  EXPECT_EQ(ids(select_removal_candidates(t2, p)), std::vector<size_t>{2});
}

TEST(HydrogenSelection, ExplicitQueryRowsKeepTheirHydrogens) {
  const auto t = build({{6}, {1}, {1}}, {{0, 1}, {0, 2}});
  // One flag per atom, in atom order: the 1 at index 1 marks the first hydrogen.
  const std::vector<uint8_t> explicit_rows{0, 1, 0};
  EXPECT_EQ(ids(select_removal_candidates(t, RemoveHsParams{}, explicit_rows)), std::vector<size_t>{2});
  RemoveHsParams p;
  p.remove_with_query = true;
  // With remove_with_query on, the flag no longer holds atom 1, and both hydrogens are offered.
  EXPECT_EQ(ids(select_removal_candidates(t, p, explicit_rows)), (std::vector<size_t>{1, 2}));
}

}  // namespace
}  // namespace brevantis::hydrogens
