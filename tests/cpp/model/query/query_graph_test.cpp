/*
 * Checks how a query graph is built from molecule parts, validated, cloned and changed through its
 * setters, and how it prints. Most tests start from chain, which gives a small valid graph, and
 * then spoil or extend one part of it. Failures are compared by their full message, so the wording
 * and the order of the checks are both pinned. Rejected setter calls are also checked for leaving
 * the old data in place.
 */
#include "model/query/query_graph.hpp"
#include "model/properties/property_errors.hpp"

#include <gtest/gtest.h>

#include "../fixtures.hpp"

namespace brevantis::model::query {
namespace {

using testing::atom_ids;
using testing::atoms;
using testing::bond;
using testing::bonds;

// The points are value-initialized, because the tests look only at the id and at the number of
// rows, which has to match the number of atoms.
Conformer2D conformer_2d(uint64_t id, size_t rows) { return Conformer2D{id, std::vector<Point2D>(rows), {}}; }
Conformer3D conformer_3d(uint64_t id, size_t rows) {
  return Conformer3D{id, true, std::vector<Point3D>(rows), {}};
}

// A chain of `n` carbons as a query.
QueryGraph chain(size_t n) {
  std::vector<Bond> bs;
  // Written as i + 1 < n because n - 1 would wrap for an n of zero. A chain of 5 gets bonds 0 to
  // 3, joining 0-1 up to 3-4, and a chain of 1 gets none.
  for (size_t i = 0; i + 1 < n; ++i) bs.push_back(bond(i, i, i + 1));
  return QueryGraph::from_molecule_parts(atoms(n), std::move(bs), {}, {}, {}, std::nullopt, {}, {}, {})
      .value();
}

TEST(QueryGraph, FromMoleculePartsDerivesPredicatesAndAdjacency) {
  std::vector<Bond> bs = bonds({{0, 1}, {1, 2}});
  // Bond 1 brings its own query and bond 0 does not, so one call shows both the stated and the
  // derived kind of predicate.
  bs[1].rare_for_edit().query = BondQuery::or_([] {
    std::vector<BondQuery> kids;
    kids.push_back(BondQuery::leaf(BondPredicate::Order{BondOrder::Single}));
    kids.push_back(BondQuery::leaf(BondPredicate::Order{BondOrder::Double}));
    return kids;
  }());
  // Copied now, because the bonds are moved into the graph below and the stored bond no longer
  // holds its query.
  const BondQuery own = *bs[1].rare().query;
  std::vector<Atom> as = atoms(3);
  as[2].element = 8;
  properties::PropertyStore props;
  ASSERT_TRUE(props.insert("b", properties::PropertyValue::from_int(1)));
  ASSERT_TRUE(props.insert("a", properties::PropertyValue::from_int(2)));

  auto g =
      QueryGraph::from_molecule_parts(std::move(as), std::move(bs), props, {}, {}, std::nullopt, {}, {}, {});
  ASSERT_TRUE(g) << g.error().message();
  EXPECT_EQ(g->atoms[2].identity, QueryAtomIdentity::element(elements::Element::of(8)));
  EXPECT_EQ(g->atoms[2].predicate, AtomQuery::leaf(AtomPredicate::AtomicNumber{8}));
  EXPECT_EQ(g->atoms[2].predicate_origin, PredicateOrigin::CarrierDerived);
  EXPECT_EQ(g->bonds[0].predicate, BondQuery::leaf(BondPredicate::Order{BondOrder::Single}));
  EXPECT_EQ(g->bonds[0].predicate_origin, PredicateOrigin::CarrierDerived);
  // A bond's own query becomes the row's, stated by the source.
  EXPECT_EQ(g->bonds[1].predicate, own);
  EXPECT_EQ(g->bonds[1].predicate_origin, PredicateOrigin::Explicit);
  EXPECT_FALSE(g->bonds[1].bond.rare().query);
  // Each entry is a pair of neighbour and bond index. Atom 1 reaches atom 0 by bond 0 and atom 2
  // by bond 1, hence {0, 0}, {2, 1}.
  EXPECT_EQ(g->adjacency, (QueryAdjacency{{{1, 0}}, {{0, 0}, {2, 1}}, {{1, 1}}}));
  EXPECT_EQ(g->props, props);  // same entries, same order
}

TEST(QueryAdjacency, RowsListEachAtomsBondsInBondOrder) {
  // A star on atom 1 whose bonds are not listed by neighbour, a loose atom,
  // and a bond to an atom past the end, which no row lists.
  const std::vector<std::pair<uint32_t, uint32_t>> ends{{1, 3}, {0, 1}, {1, 2}, {2, 9}, {3, 0}};
  const auto adjacency = QueryAdjacency::of_bonds(5, ends.size(), [&](size_t k) { return ends[k]; });
  // Bond 0 joins 1 and 3, so it appears as {3, 0} in row 1 and as {1, 0} in row 3. Bond 3 joins 2
  // and 9 and is left out on both sides: row 2 holds only {1, 2}, even though atom 2 itself is in
  // range.
  EXPECT_EQ(adjacency,
            (QueryAdjacency{{{1, 1}, {3, 4}}, {{3, 0}, {0, 1}, {2, 2}}, {{1, 2}}, {{1, 0}, {0, 4}}, {}}));
  EXPECT_EQ(adjacency.size(), 5u);
  EXPECT_TRUE(adjacency[4].empty());
  // With no atoms there are no rows, which equals a default-constructed adjacency.
  EXPECT_EQ(QueryAdjacency::of_bonds(0, 0, [&](size_t k) { return ends[k]; }), QueryAdjacency{});
}

TEST(QueryGraph, FromMoleculePartsFailures) {
  // The endpoint test comes before validation (atom 1's id is also wrong).
  std::vector<Atom> as = atoms(5);
  as[1].id = AtomId(7);
  auto bad_endpoint =
      QueryGraph::from_molecule_parts(as, bonds({{0, 1}, {1, 9}}), {}, {}, {}, std::nullopt, {}, {}, {});
  ASSERT_FALSE(bad_endpoint);
  EXPECT_EQ(bad_endpoint.error().message(), "query bond 1 has an invalid atom endpoint");

  // The order names one 2D and one 3D entry, but only one 2D conformer is passed. The expected 1
  // and 0 in the message are counts of the conformers, not of the order.
  auto bad_order = QueryGraph::from_molecule_parts(
      atoms(2), {}, {}, {conformer_2d(0, 2)}, {},
      std::vector{CoordinateDimension::TwoD, CoordinateDimension::ThreeD}, {}, {}, {});
  ASSERT_FALSE(bad_order);
  EXPECT_EQ(
      bad_order.error().message(),
      "query graph coordinate validation failed: source conformer order contains 1 2D and 1 3D entries; "
      "expected 1 and 0");

  std::vector<SubstanceGroup> groups{SubstanceGroup::new_(SubstanceGroupId(0), {})};
  // Two atoms have ids 0 and 1, so a group that names atom 4 has to be refused during
  // construction.
  groups[0].atoms = atom_ids({4});
  auto bad_group = QueryGraph::from_molecule_parts(atoms(2), {}, {}, {}, {}, std::nullopt, {}, {}, groups);
  ASSERT_FALSE(bad_group);
  EXPECT_EQ(bad_group.error().message(),
            "query substance group SubstanceGroupId(0) references atom 4, out of range for 2 atoms");
}

TEST(QueryGraph, ValidateReportsFirstViolation) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(QueryGraph&);
    // Null means that the changed graph must still pass validation.
    const char* message;
  };
  // The changes apply to a chain of 5 atoms and 4 bonds, so atom ids run from 0 to 4 and bond ids
  // from 0 to 3. Atom 5 and bond 4 are therefore the first values out of range, which tests the
  // limit itself.
  const Case cases[] = {
      {"atom id", [](QueryGraph& g) { g.atoms[2].id = AtomId(5); },
       "query atom at position 2 has id 5, expected 2"},
      {"template attachment target",
       [](QueryGraph& g) {
         g.atoms[0].properties.rare_for_edit().template_attachment_order =
             TemplateAttachmentOrder{{{AtomId(9), "R1"}}};
       },
       "query atom 0 has invalid template attachment order: template attachment entry 0 references atom 9, "
       "out of range for 5 atoms"},
      {"bond id", [](QueryGraph& g) { g.bonds[1].bond.id = BondId(3); },
       "query bond at position 1 has id 3, expected 1"},
      {"bond endpoint", [](QueryGraph& g) { g.bonds[3].bond.end = AtomId(5); },
       "query bond 3 has an invalid atom endpoint"},
      {"two stereo atoms",
       [](QueryGraph& g) {
         // Only 8 is out of range, yet the message names both atoms of the pair.
         g.bonds[1].bond.stereo_atoms = atom_ids({0, 8});
       },
       "query bond 1 has stereo atom references 0-8 outside 5 atoms"},
      {"one or three stereo atoms are not range-checked",
       [](QueryGraph& g) {
         // The range check applies to a list of exactly two stereo atoms. A list of one or three
         // passes even with atoms 8 to 10, which this graph does not have.
         g.bonds[1].bond.stereo_atoms = atom_ids({8});
         g.bonds[2].bond.stereo_atoms = atom_ids({8, 9, 10});
       },
       nullptr},
      {"2D rows", [](QueryGraph& g) { g.conformers_2d.push_back(conformer_2d(4, 3)); },
       "query graph coordinate validation failed: 2D conformer 4 has 3 coordinate rows, expected 5"},
      {"3D rows", [](QueryGraph& g) { g.conformers_3d.push_back(conformer_3d(1, 6)); },
       "query graph coordinate validation failed: 3D conformer 1 has 6 coordinate rows, expected 5"},
      {"substance group parent",
       [](QueryGraph& g) {
         g.substance_groups.push_back(SubstanceGroup::new_(SubstanceGroupId(0), {}));
         g.substance_groups[0].parent = SubstanceGroupId(3);
       },
       "query substance group SubstanceGroupId(0) has parent SubstanceGroupId(3) out of range"},
      {"stereo group range before duplicates",
       [](QueryGraph& g) {
         // These atoms break two rules at once. The repeated 1 comes before the 7, yet the range
         // error is the one reported, so the range check covers the whole list before duplicates
         // are looked for.
         g.stereo_groups.push_back(StereoGroup{{}, 0, {}, atom_ids({1, 1, 7}), {}});
       },
       "query stereo group references atom 7 outside 5 atoms"},
      {"stereo group bond",
       [](QueryGraph& g) {
         g.stereo_groups.push_back(StereoGroup{{}, 0, {}, {}, {BondId(4)}});
       },
       "query stereo group references bond 4 outside 4 bonds"},
      {"stereo group duplicate",
       [](QueryGraph& g) {
         // The same duplicate with no atom out of range, which lets the second check be reached.
         g.stereo_groups.push_back(StereoGroup{{}, 0, {}, atom_ids({1, 1}), {}});
       },
       "Duplicate atom in StereoGroup"},
  };
  for (const Case& c : cases) {
    // A fresh graph for each case keeps one change from hiding or causing the failure of the next.
    QueryGraph g = chain(5);
    c.change(g);
    auto r = QueryGraph::validate(g);
    if (c.message == nullptr) {
      EXPECT_TRUE(r) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().message(), c.message) << c.name;
    }
  }
  EXPECT_TRUE(QueryGraph::validate(QueryGraph{}));
}

TEST(QueryGraph, ErrorCauses) {
  QueryGraph g = chain(2);
  g.stereo_groups.push_back(StereoGroup{{}, 0, {}, atom_ids({0, 0}), {}});
  // Kept by value, since the result it is taken from is a temporary that ends with this statement.
  auto dup = QueryGraph::validate(g).error();
  ASSERT_NE(dup.cause(), nullptr);
  EXPECT_EQ(dup.cause()->kind(), "DuplicateAtom");

  // The stereo group has to go first, so that the short conformer is the only violation left. That
  // error has a message but no cause beneath it.
  g.stereo_groups.clear();
  g.conformers_3d.push_back(conformer_3d(0, 1));
  EXPECT_EQ(QueryGraph::validate(g).error().cause(), nullptr);
}

// A full clone equals its source. The quick one keeps atoms, bonds, adjacency, stereo groups and
// ring information, and drops conformers, their source order, substance groups and the name
// property.
TEST(QueryGraph, CloneCopiesDeeplyOrOnlyTheStructure) {
  QueryGraph g = chain(3);
  ASSERT_TRUE(g.props.insert("_Name", properties::PropertyValue::from_str("q")));
  g.conformers_2d = {conformer_2d(0, 3), conformer_2d(1, 3)};
  g.conformers_3d = {conformer_3d(0, 3)};
  // Two 2D entries and one 3D entry, in agreement with the conformers set above.
  g.source_conformer_order = {CoordinateDimension::TwoD, CoordinateDimension::ThreeD,
                              CoordinateDimension::TwoD};
  g.substance_groups.push_back(SubstanceGroup::new_(SubstanceGroupId(0), {}));
  g.stereo_groups.push_back(StereoGroup{{}, 0, {}, atom_ids({1}), {}});
  g.source_ring_info.edit().initialized = true;

  EXPECT_EQ(QueryGraph::clone_graph(g, false), g);

  QueryGraph quick = QueryGraph::clone_graph(g, true);
  EXPECT_EQ(quick.atoms, g.atoms);
  EXPECT_EQ(quick.bonds, g.bonds);
  EXPECT_EQ(quick.adjacency, g.adjacency);
  EXPECT_EQ(quick.stereo_groups, g.stereo_groups);
  EXPECT_TRUE(quick.source_ring_info.get().initialized);
  // The quick clone's properties are not simply empty: they hold one computed-properties entry
  // with an empty list, and the _Name set above is gone.
  EXPECT_EQ(debug_string(quick.props), debug_string([] {
              properties::PropertyStore s;
              (void)s.insert(properties::kComputedPropsKey, properties::PropertyValue::from_texts({}));
              return s;
            }()));
  EXPECT_TRUE(quick.conformers_2d.empty());
  EXPECT_TRUE(quick.conformers_3d.empty());
  EXPECT_FALSE(quick.source_conformer_order);
  EXPECT_TRUE(quick.substance_groups.empty());

  EXPECT_EQ(QueryGraph::clone_graph(QueryGraph{}, false), QueryGraph{});
}

TEST(QueryGraph, Set3dCoordinatesKeepsTheSourceOrder) {
  using D = CoordinateDimension;
  struct Case {
    const char* name;
    size_t two_d;
    size_t three_d;
    std::optional<std::vector<D>> order;
    std::optional<std::vector<D>> expected;
  };
  // Without a stored order, one is derived only if the earlier conformers are all of one kind: two
  // 2D conformers give 2D, 2D, 3D. With one of each, their sequence cannot be known, so the order
  // stays unset. A stored order is kept and gets 3D added at its end.
  const Case cases[] = {
      {"none before", 0, 0, std::nullopt, std::vector{D::ThreeD}},
      {"only 2D", 2, 0, std::nullopt, std::vector{D::TwoD, D::TwoD, D::ThreeD}},
      {"only 3D", 0, 1, std::nullopt, std::vector{D::ThreeD, D::ThreeD}},
      {"both without order", 1, 1, std::nullopt, std::nullopt},
      {"order kept", 1, 1, std::vector{D::ThreeD, D::TwoD}, std::vector{D::ThreeD, D::TwoD, D::ThreeD}},
  };
  for (const Case& c : cases) {
    QueryGraph g = chain(2);
    for (size_t i = 0; i < c.two_d; ++i) g.conformers_2d.push_back(conformer_2d(i, 2));
    for (size_t i = 0; i < c.three_d; ++i) g.conformers_3d.push_back(conformer_3d(i, 2));
    g.source_conformer_order = c.order;
    ASSERT_TRUE(QueryGraph::set_3d_coordinates(g, conformer_3d(9, 2))) << c.name;
    EXPECT_EQ(g.source_conformer_order, c.expected) << c.name;
    EXPECT_EQ(g.conformers_3d.back().id, 9u) << c.name;
  }

  QueryGraph g = chain(2);
  g.conformers_2d.push_back(conformer_2d(0, 2));
  // A snapshot for the failing call below: one row for two atoms must be refused with the whole
  // graph unchanged, both the conformers and the order.
  const QueryGraph before = g;
  auto r = QueryGraph::set_3d_coordinates(g, conformer_3d(3, 1));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "query graph coordinate validation failed: 3D conformer 3 has 1 coordinate rows, expected 2");
  EXPECT_EQ(g, before);
}

TEST(QueryGraph, SettersOfSubstanceGroupsAndProperties) {
  QueryGraph g = chain(2);
  std::vector<SubstanceGroup> good{SubstanceGroup::new_(SubstanceGroupId(0), {})};
  good[0].bonds = {BondId(0)};
  ASSERT_TRUE(QueryGraph::set_substance_groups(g, good));
  // A substance group's id has to equal its position in the list, so id 1 at position 0 is refused
  // and the groups set before remain.
  std::vector<SubstanceGroup> bad{SubstanceGroup::new_(SubstanceGroupId(1), {})};
  auto r = QueryGraph::set_substance_groups(g, bad);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "query substance group at position 0 has id SubstanceGroupId(1), expected 0");
  EXPECT_EQ(g.substance_groups, good);

  ASSERT_TRUE(QueryGraph::set_cxsmiles_data(g, "|$R1$|"));
  // Takes the graph by value and returns it, so the result must be assigned back, unlike the
  // setters above, which change their argument. The property set before has to survive the move.
  g = QueryGraph::with_name(std::move(g), "probe");
  EXPECT_EQ(*g.props.get("_CXSMILES_Data"), properties::PropertyValue::from_str("|$R1$|"));
  EXPECT_EQ(*g.props.get("_Name"), properties::PropertyValue::from_str("probe"));
}

TEST(QueryGraph, DebugText) {
  QueryAtom a;
  a.id = AtomId(0);
  // 200 is not the number of a known element, so the identity carries the bare number and prints
  // differently from an element.
  a.identity = QueryAtomIdentity::atomic_number_only(200);
  EXPECT_EQ(debug_string(a.identity), "AtomicNumber(200)");
  EXPECT_EQ(debug_string(QueryAtomIdentity::element(elements::Element::of(6))),
            "Element(Element { atomic_number: 6 })");
  const std::string text = debug_string(chain(1));
  // Only the opening 38 characters and two later pieces are compared, which leaves the text
  // between them free to change.
  EXPECT_EQ(text.substr(0, 38), "QueryGraph { atoms: [QueryAtom { id: A");
  EXPECT_NE(text.find("predicate: Predicate(AtomicNumber(6)), predicate_origin: CarrierDerived }"),
            std::string::npos);
  // One atom without bonds still has a row of its own, so the adjacency prints as one empty list
  // inside another.
  EXPECT_NE(text.find("adjacency: [[]], props: "), std::string::npos);
}

}  // namespace
}  // namespace brevantis::model::query
