/*
 * Checks that turning hydrogen counts into real atoms keeps topology, valences, conformers,
 * properties, residue records and the id mapping in step. Small molecules are put together in
 * memory by build, columns supplies hand-written valence tables so that a test can dictate the
 * implicit counts, and added runs add_hs and unwraps a result that is expected to succeed. Tests
 * of failures, query rows or leftover properties call add_hs directly. New atoms are appended
 * behind the existing rows, so the tests find hydrogens by counting on from the original atom
 * count.
 */
#include "hydrogens/hydrogens_add.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "elements/periodic_table.hpp"
#include "model/properties/property_errors.hpp"

namespace brevantis::hydrogens {
namespace {

using model::BondOrder;

// The defaults let {6} stand for a plain carbon, while {7, 2} is a nitrogen with two stored
// hydrogens and {6, 1, true} also forbids implicit ones.
struct At {
  uint8_t z;
  uint8_t explicit_hs = 0;
  bool no_implicit = false;
};

// Ids follow list position, so {{6}, {8}} with {{0, 1}} gives atoms 0 and 1 joined by single bond
// 0. The result of from_parts is dereferenced unchecked, which obliges callers to pass rows it
// accepts.
model::TopologyBlock build(std::vector<At> atoms, std::vector<std::pair<size_t, size_t>> bonds,
                           std::vector<model::StereoGroup> groups = {}) {
  std::vector<model::Atom> rows;
  for (const At& a : atoms) {
    model::Atom atom = model::Atom::new_(AtomId(rows.size()), a.z);
    atom.properties.explicit_hydrogens = a.explicit_hs;
    atom.properties.no_implicit = a.no_implicit;
    rows.push_back(std::move(atom));
  }
  std::vector<model::Bond> bond_rows;
  for (auto [b, e] : bonds) {
    bond_rows.push_back(model::Bond::new_(BondId(bond_rows.size()), AtomId(b), AtomId(e), BondOrder::Single));
  }
  return *model::TopologyBlock::from_parts(std::move(rows), std::move(bond_rows), {}, std::move(groups));
}

// Fills the explicit column with as many zeros as there are implicit counts: columns({3, 1}) gives
// {0, 0} and {3, 1}. Braced initialisation runs left to right, so the size is read before the
// vector is moved from.
valence::ValenceCache columns(std::vector<int32_t> implicit) {
  return {std::vector<int32_t>(implicit.size(), 0), std::move(implicit)};
}

// For inputs that must succeed: a failure is reported with its message, but the result is
// dereferenced all the same. Leaving v out hands add_hs no valence columns, which it accepts only
// where no implicit count is needed.
AddHsOutput added(model::TopologyBlock t, const AddHsParams& params = {},
                  std::optional<valence::ValenceCache> v = {}, model::CoordinateBlock coordinates = {}) {
  auto r = add_hs(std::move(t), std::move(coordinates), {}, params, std::nullopt, std::move(v));
  EXPECT_TRUE(r.has_value()) << r.error().message();
  return std::move(*r);
}

TEST(AddHydrogens, MethaneGainsFourImplicitHydrogens) {
  // No valence columns are passed, so the four hydrogens must come from valences that
  // add_hs_checked works out itself. The same gap makes add_hs fail in the Failures test.
  auto r = add_hs_checked(build({{6}}, {}), {}, {}, {});
  ASSERT_TRUE(r.has_value()) << r.error().message();
  const AddHsOutput& out = *r;
  ASSERT_EQ(out.topology.atom_count(), 5u);
  ASSERT_EQ(out.topology.bond_count(), 4u);
  // With one atom and no bonds to begin with, hydrogen h is atom h and hangs on bond h - 1: the
  // first is atom 1 on bond 0, the last atom 4 on bond 3.
  for (size_t h = 1; h <= 4; ++h) {
    const model::Atom& atom = out.topology.atoms()[h];
    EXPECT_EQ(atom.element, 1);
    EXPECT_TRUE(atom.properties.implicit_hydrogen);
    const model::Bond& bond = out.topology.bonds()[h - 1];
    EXPECT_EQ(bond.begin, AtomId(0));
    EXPECT_EQ(bond.end, AtomId(h));
    EXPECT_EQ(out.additions[h - 1], (HydrogenAddition{AtomId(h), BondId(h - 1), AtomId(0), true}));
  }
  // The carbon's four implicit hydrogens are now bonds, so its implicit count drops to 0 and its
  // explicit valence rises to 4. Keeping the old count would count them twice.
  EXPECT_EQ(out.valences.implicit_hydrogens, (std::vector<int32_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ(out.valences.explicit_valence, (std::vector<int32_t>{4, 1, 1, 1, 1}));
  EXPECT_EQ(out.mapping, model::topology::TopologyMapping::identity_with_appended(1, 0, 4, 4));
}

TEST(AddHydrogens, StoredCountsComeFirstAndExplicitOnlyLeavesImplicitCounts) {
  // Two hydrogens stored on the nitrogen and one in the implicit column make three additions. The
  // stored ones come first and are not flagged implicit, so atom 1 is a stored one and atom 3 the
  // implicit one.
  const auto t = build({{7, 2}}, {});
  const AddHsOutput all = added(t.clone(), {}, columns({1}));
  ASSERT_EQ(all.additions.size(), 3u);
  EXPECT_FALSE(all.additions[0].implicit);
  EXPECT_FALSE(all.additions[1].implicit);
  EXPECT_TRUE(all.additions[2].implicit);
  EXPECT_FALSE(all.topology.atoms()[1].properties.implicit_hydrogen);
  // The stored count is used up once its hydrogens exist as atoms.
  EXPECT_EQ(all.topology.atoms()[0].properties.explicit_hydrogens, 0);

  AddHsParams only;
  // The third hydrogen now stays behind as a count, so the implicit column must still read 1
  // afterwards.
  only.explicit_only = true;
  const AddHsOutput two = added(t.clone(), only, columns({1}));
  EXPECT_EQ(two.additions.size(), 2u);
  EXPECT_EQ(two.valences.implicit_hydrogens[0], 1);
}

TEST(AddHydrogens, OnlyOnAtomsRestrictsTheAddition) {
  const auto t = build({{6}, {8}}, {{0, 1}});
  AddHsParams params;
  // Oxygen is named twice on purpose: a repeated id must not expand the atom again, so its one
  // implicit hydrogen yields one addition and the carbon's three stay counts.
  params.only_on_atoms = std::vector<size_t>{1, 1};
  const AddHsOutput out = added(t.clone(), params, columns({3, 1}));
  ASSERT_EQ(out.additions.size(), 1u);
  EXPECT_EQ(out.additions[0].parent, AtomId(1));

  // An empty list adds nothing, yet computed properties go.
  model::properties::MoleculeProperties props;
  ASSERT_TRUE(props.props.set_computed("score", model::properties::PropertyValue::from_int(3)).has_value());
  // An engaged but empty list is not the same as an unset one: unset means no restriction, empty
  // selects no atom. Even then the computed "score" entry has to go.
  params.only_on_atoms = std::vector<size_t>{};
  auto r = add_hs(t.clone(), {}, std::move(props), params, std::nullopt, columns({3, 1}));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->topology.atom_count(), 2u);
  EXPECT_FALSE(r->properties.props.contains("score"));
}

TEST(AddHydrogens, Failures) {
  // Five unbonded carbons have ids 0 to 4, which makes 5 the smallest id out of range.
  const auto five = build({{6}, {6}, {6}, {6}, {6}}, {});
  AddHsParams out_of_range;
  out_of_range.only_on_atoms = std::vector<size_t>{5};
  // The messages are compared in full, including the atom they name. A missing column fails at
  // atom 0, the first one that needs a count; a column with -1 in its third place passes atoms 0
  // and 1, whose count is 0, and fails at atom 2.
  const struct {
    const char* name;
    AddHsParams params;
    std::optional<valence::ValenceCache> valences;
    std::string message;
  } cases[] = {
      {"only_on_atoms past the atoms", out_of_range, columns({0, 0, 0, 0, 0}),
       "add_hydrogens received only_on_atoms id 5 outside 5 atoms"},
      {"short implicit column",
       {},
       valence::ValenceCache{{0, 0, 0, 0, 0}, {0, 0}},
       "hydrogen-removal valence field implicit_hydrogens has 2 rows; expected 5"},
      {"implicit count not computed",
       {},
       std::nullopt,
       "valence assignment failed: implicit valence is not available for atom 0"},
      {"negative implicit count",
       {},
       columns({0, 0, -1, 0, 0}),
       "valence assignment failed: implicit valence is not available for atom 2"},
  };
  for (const auto& c : cases) {
    // The input is cloned because add_hs takes the topology over and the next case needs it
    // intact.
    auto r = add_hs(five.clone(), {}, {}, c.params, std::nullopt, c.valences);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().message(), c.message) << c.name;
  }
}

TEST(AddHydrogens, WithoutColumnsOnlyStoredCountsOfNoImplicitAtomsExpand) {
  // Both atoms set no_implicit, so no implicit count is looked up and the absent valence columns
  // do no harm. One stored hydrogen on each gives two additions.
  const AddHsOutput out = added(build({{6, 1, true}, {8, 1, true}}, {{0, 1}}));
  EXPECT_EQ(out.additions.size(), 2u);
}

TEST(AddHydrogens, ConformersGrowAndPlaceOnRequest) {
  model::CoordinateBlock coords;
  coords.conformers_2d.push_back({3, {{1, 1}}, {}});
  coords.conformers_3d.push_back({4, true, {{0, 0, 0}}, {}});
  // The block is taken apart and rebuilt because build has no way to set a hybridization.
  auto parts = build({{6}}, {}).into_parts();
  parts.atoms[0].properties.hybridization = model::Hybridization::Sp3;
  const auto t = *model::TopologyBlock::from_parts(std::move(parts.atoms), {}, {}, {});

  // Coordinates were not asked for, yet each conformer must still hold a row for every atom: one
  // row grows to five. The added rows are zeros, which the 2D parent at (1, 1) tells apart from a
  // copy of its position.
  const AddHsOutput zero = added(t.clone(), {}, columns({4}), coords);
  EXPECT_EQ(zero.coordinates.conformers_2d[0].coords.size(), 5u);
  EXPECT_EQ(zero.coordinates.conformers_2d[0].coords[4], (model::Point2D{0, 0}));
  EXPECT_EQ(zero.coordinates.conformers_3d[0].coordinates[4], (model::Point3D{0, 0, 0}));

  AddHsParams place;
  place.add_coords = true;
  const AddHsOutput out = added(t.clone(), place, columns({4}), coords);
  // The expected 3D bond length is the sum of the two elements' rb0 values.
  const double ch = *elements::periodic_table::rb0(1) + *elements::periodic_table::rb0(6);
  // In 2D the first hydrogen sits one unit along x, from (1, 1) to (2, 1), whatever the elements;
  // in 3D it goes along z by the bond length.
  EXPECT_EQ(out.coordinates.conformers_2d[0].coords[1], (model::Point2D{2, 1}));
  EXPECT_NEAR(out.coordinates.conformers_3d[0].coordinates[1][2], ch, 1e-12);
  // A tetrahedral carbon: every hydrogen one bond length away, no two on
  // top of each other.
  const auto& rows = out.coordinates.conformers_3d[0].coordinates;
  // The parent lies at the origin, so the length of a row is its distance from the carbon. At
  // tetrahedral angles two hydrogens are about 1.63 bond lengths apart, well clear of the limit of
  // 1.0.
  for (size_t h = 1; h <= 4; ++h) {
    EXPECT_NEAR(model::vec::length(rows[h]), ch, 1e-9) << h;
    for (size_t k = 1; k < h; ++k)
      EXPECT_GT(model::vec::length(model::vec::sub(rows[h], rows[k])), 1.0) << h << k;
  }
}

TEST(AddHydrogens, TrackedIsotopesReturnToTheNewHydrogens) {
  auto parts = build({{6}}, {}).into_parts();
  // Entries are handed out in order to the new hydrogens. Here the first gets isotope 2, the 0
  // leaves the second without an isotope, and the third finds the list used up. The parent's list
  // is emptied so that the isotopes are not held twice.
  parts.atoms[0].properties.rare_for_edit().tracked_isotopic_hydrogens = {2, 0};
  auto t = *model::TopologyBlock::from_parts(std::move(parts.atoms), {}, {}, {});
  AddHsOutput out = added(t.clone(), {}, columns({3}));
  EXPECT_EQ(out.topology.atoms()[1].properties.rare().isotope, std::optional<uint16_t>(2));
  EXPECT_FALSE(out.topology.atoms()[2].properties.rare().isotope.has_value());
  EXPECT_FALSE(out.topology.atoms()[3].properties.rare().isotope.has_value());
  EXPECT_TRUE(out.topology.atoms()[0].properties.rare().tracked_isotopic_hydrogens.empty());
  EXPECT_TRUE(out.warnings.empty());

  parts = build({{8}}, {}).into_parts();
  // Three tracked entries meet a single new hydrogen, so 3 - 1 = 2 are left without an atom and
  // one warning reports them for atom 0.
  parts.atoms[0].properties.rare_for_edit().tracked_isotopic_hydrogens = {2, 3, 2};
  t = *model::TopologyBlock::from_parts(std::move(parts.atoms), {}, {}, {});
  out = added(std::move(t), {}, columns({1}));
  EXPECT_EQ(out.warnings,
            (std::vector<HydrogenWarning>{{HydrogenWarning::ExtraTrackedIsotopes{AtomId(0), 2}}}));
}

TEST(AddHydrogens, ResidueRecordsNumberHydrogensPerResidue) {
  auto parts = build({{6}, {8}, {7}}, {}).into_parts();
  // The first two parents share residue 7 and the third is in residue 8. The name counter
  // therefore runs H1, H2 and starts again at H1, while the serial numbers run on through 12, 13
  // and 14.
  const int32_t residues[] = {7, 7, 8};
  for (size_t a = 0; a < 3; ++a) {
    model::AtomPdbResidueInfo info;
    info.residue_number = residues[a];
    info.chain_id = model::properties::PropertyText("A");
    info.residue_name = model::properties::PropertyText("GLY");
    info.serial_number = static_cast<int32_t>(10 + a);
    parts.atoms[a].properties.rare_for_edit().pdb_residue_info = std::move(info);
  }
  auto t = *model::TopologyBlock::from_parts(std::move(parts.atoms), {}, {}, {});
  AddHsParams params;
  params.add_residue_info = true;
  const AddHsOutput out = added(std::move(t), params, columns({1, 1, 1}));
  const struct {
    size_t atom;
    std::string name;
    int32_t serial;
    int32_t residue;
  } want[] = {{3, " H1 ", 12, 7}, {4, " H2 ", 13, 7}, {5, " H1 ", 14, 8}};
  for (const auto& w : want) {
    const auto& info = out.topology.atoms()[w.atom].properties.rare().pdb_residue_info;
    ASSERT_TRUE(info.has_value()) << w.atom;
    EXPECT_EQ(info->atom_name, model::properties::PropertyText(w.name)) << w.atom;
    EXPECT_EQ(info->serial_number, w.serial) << w.atom;
    EXPECT_EQ(info->residue_number, w.residue) << w.atom;
    EXPECT_EQ(info->residue_name, model::properties::PropertyText("GLY"));
    EXPECT_EQ(info->occupancy, 1.0);
  }
}

TEST(AddHydrogens, ResidueNames) {
  // Names fill four characters. Up to two digits follow the H; with three, the last digit moves to
  // the front, so 123 becomes 3H12. With four, the leading digit is dropped as well: 1234 gives 4
  // in front and 23 behind.
  const std::pair<uint64_t, const char*> cases[] = {{1, " H1 "}, {12, " H12"}, {123, "3H12"}, {1234, "4H23"}};
  for (auto [counter, name] : cases) EXPECT_EQ(hydrogen_residue_name(counter), name) << counter;
}

TEST(AddHydrogens, SkipQueriesLeavesAtomsWithTheirOwnPredicates) {
  const auto t = build({{6}, {8}}, {{0, 1}});
  model::query::QueryRows rows;
  for (const model::Atom& a : t.atoms()) {
    model::query::QueryAtom q;
    q.id = a.id;
    q.identity = a.element == 6 ? model::query::QueryAtomIdentity::element(elements::Element::of(6))
                                : model::query::QueryAtomIdentity::element(elements::Element::of(8));
    q.properties = a.properties;
    // The origin decides which parents are skipped: the oxygen's row is Explicit and so gains
    // nothing, the carbon's is derived from the molecule and still gets its three.
    q.predicate_origin =
        a.element == 6 ? model::query::PredicateOrigin::CarrierDerived : model::query::PredicateOrigin::Explicit;
    rows.atoms.push_back(std::move(q));
  }
  rows.bonds.push_back({t.bonds()[0], model::query::PredicateOrigin::CarrierDerived,
                        model::query::BondQuery::leaf(model::query::BondPredicate::Any{})});
  AddHsParams params;
  params.skip_queries = true;
  auto r = add_hs(t.clone(), {}, {}, params, rows.view(), columns({3, 1}));
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->additions.size(), 3u);
  for (const HydrogenAddition& a : r->additions) EXPECT_EQ(a.parent, AtomId(0));
}

TEST(AddHydrogens, StereoGroupsKeepTheirAtoms) {
  // The group refers to atom 1 by id. Since the six hydrogens go behind the two carbons, that id
  // still names the same carbon and the group can be compared unchanged.
  auto group = model::StereoGroup::new_(model::StereoGroupKind::And, {AtomId(1)}, {});
  ASSERT_TRUE(group.has_value());
  const AddHsOutput out = added(build({{6}, {6}}, {{0, 1}}, {*group}), {}, columns({3, 3}));
  EXPECT_EQ(out.topology.stereo_groups(), (std::vector<model::StereoGroup>{*group}));
  EXPECT_EQ(out.topology.atom_count(), 8u);
}

}  // namespace
}  // namespace brevantis::hydrogens
