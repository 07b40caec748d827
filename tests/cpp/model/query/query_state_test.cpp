/*
 * Checks how query rows are matched to a topology and how they are rebuilt once that topology has
 * been edited. The rebuild tests make rows from a topology, pass them through
 * check_state_alignment to get a view, and hand the view to from_topology with the new topology
 * and a new-to-old mapping. Atoms and bonds that have no old row take theirs from two extra spans.
 * The view points into the caller's rows, so the rows must outlive it. The last test turns a
 * single row into a concrete atom and copies perceived atom properties back into a graph.
 */
#include <gtest/gtest.h>

#include "../fixtures.hpp"
#include "model/query/query_graph.hpp"
#include "model/topology/editor.hpp"

namespace brevantis::model::query {
namespace {

using testing::atoms;
using testing::bond;
using testing::bonds;

TopologyBlock topology(size_t n, std::vector<Bond> bs) {
  return TopologyBlock::from_parts(atoms(n), std::move(bs), {}, {}).value();
}

// The query of a topology, with an explicit predicate on every row so that
// a rebuild visibly keeps the source's predicates.
QueryRows rows_of(const TopologyBlock& t) {
  QueryRows rows;
  // The number in each predicate is the atom's own id, so atom 3 gets ExplicitDegree{3}. It says
  // nothing about the real degree; it makes rows distinct, so a rebuild that took the wrong source
  // row fails the predicate comparison.
  for (const Atom& a : t.atoms()) {
    rows.atoms.push_back(
        QueryAtom{a.id, QueryAtomIdentity::element(elements::Element::from_atomic_number(a.element).value()),
                  PredicateOrigin::Explicit, a.properties,
                  AtomQuery::leaf(AtomPredicate::ExplicitDegree{int32_t(a.id.value)})});
  }
  for (const Bond& b : t.bonds()) {
    // Bond rows are told apart the same way, by NumRingBonds holding the bond id.
    rows.bonds.push_back(QueryBond{b, PredicateOrigin::CarrierDerived,
                                   BondQuery::leaf(BondPredicate::NumRingBonds{int32_t(b.id.value)})});
  }
  return rows;
}

// Each case damages a fresh copy of valid rows, so the message can only come from that one change.
// The topology has three atoms and two bonds, which is where the expected counts come from.
TEST(QueryStateAlignment, ReportsTheFirstMismatch) {
  const TopologyBlock t = topology(3, bonds({{0, 1}, {1, 2}}));
  struct Case {
    const char* name;
    void (*change)(QueryRows&);
    const char* message;
  };
  // The third case fixes the order of checks: row 0 has a wrong id and row 2 a bad identity, yet
  // row 2 is reported. Identities are therefore tested over the rows before any id is compared. In
  // the endpoint case the bond id stays right, so the check gets as far as the endpoints (0, 2)
  // against (0, 1).
  const Case cases[] = {
      {"atom count", [](QueryRows& r) { r.atoms.pop_back(); }, "query atom state has 2 rows, expected 3"},
      {"bond count", [](QueryRows& r) { r.bonds.pop_back(); }, "query bond state has 1 rows, expected 2"},
      {"identities before ids",
       [](QueryRows& r) {
         r.atoms[0].id = AtomId(9);
         r.atoms[2].identity = QueryAtomIdentity::atomic_number_only(200);
       },
       "query atom row 2 (id 2) has non-Element atomic number 200, which cannot align with concrete "
       "topology"},
      {"atom id", [](QueryRows& r) { r.atoms[1].id = AtomId(2); },
       "query atom row 1 has id AtomId(2), expected AtomId(1)"},
      {"bond id", [](QueryRows& r) { r.bonds[1].bond.id = BondId(5); },
       "query bond row 1 has id BondId(5), expected BondId(1)"},
      {"bond endpoints", [](QueryRows& r) { r.bonds[0].bond.end = AtomId(2); },
       "query bond row 0 has endpoints (AtomId(0), AtomId(2)), expected topology endpoints (AtomId(0), "
       "AtomId(1))"},
  };
  for (const Case& c : cases) {
    QueryRows rows = rows_of(t);
    c.change(rows);
    auto r = QueryGraph::check_state_alignment(rows.atoms, rows.bonds, t);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message(), c.message) << c.name;
    // Alignment errors stand alone, unlike the mapping error further down, which wraps a cause.
    EXPECT_EQ(r.error().cause(), nullptr) << c.name;
  }
  const QueryRows rows = rows_of(t);
  auto ok = QueryGraph::check_state_alignment(rows.atoms, rows.bonds, t);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->atoms.data(), rows.atoms.data());  // a view, not a copy
  // No rows against an empty topology is a valid match, not an error.
  EXPECT_TRUE(QueryGraph::check_state_alignment({}, {}, TopologyBlock::empty()));
}

TEST(QueryStateRebuild, RemovalKeepsPredicatesAndRenumbers) {
  // C0-C1-C2-C3 with atom 1 removed: atoms 0, 2, 3 survive, bond 2 survives.
  TopologyBlock t = topology(4, bonds({{0, 1}, {1, 2}, {2, 3}}));
  // Rows are taken before the edit, so they keep the old numbering and the old charge of atom 3.
  const QueryRows rows = rows_of(t);
  model::topology::TopologyEditor editor = model::topology::TopologyEditor::from_topology(t);
  // The index is the old atom number, and the charge is set before the removal renumbers anything.
  editor.atoms[3].properties.formal_charge = 1;
  ASSERT_TRUE(editor.remove_atom(AtomId(1)));
  auto [edited, mapping] = model::topology::apply_edit(std::move(editor)).value();
  // The rows are aligned with the old topology t, not with the edited one. The mapping is what
  // links this old state to the new rows.
  auto state = QueryGraph::check_state_alignment(rows.atoms, rows.bonds, t).value();

  auto rebuilt = QueryGraph::from_topology(state, edited, mapping, {}, {});
  ASSERT_TRUE(rebuilt) << rebuilt.error().message();
  // Old bonds 0 (0-1) and 1 (1-2) go with atom 1, so old bond 2 (2-3) becomes new bond 0. Old
  // atoms 2 and 3 become new atoms 1 and 2.
  ASSERT_EQ(rebuilt->atoms.size(), 3u);
  ASSERT_EQ(rebuilt->bonds.size(), 1u);
  EXPECT_EQ(rebuilt->atoms[2].id, AtomId(2));
  EXPECT_EQ(rebuilt->atoms[2].predicate, rows.atoms[3].predicate);
  EXPECT_EQ(rebuilt->atoms[2].properties.formal_charge, 1);  // from the new topology
  EXPECT_EQ(rebuilt->atoms[1].predicate, rows.atoms[2].predicate);
  // The whole bond record comes from the edited topology with its new id and endpoints, while the
  // predicate and its origin come from old row 2.
  EXPECT_EQ(rebuilt->bonds[0].bond, edited.bonds()[0]);
  EXPECT_EQ(rebuilt->bonds[0].predicate, rows.bonds[2].predicate);
  EXPECT_EQ(rebuilt->bonds[0].predicate_origin, PredicateOrigin::CarrierDerived);
}

TEST(QueryStateRebuild, AppendedRowsSupplyCreatedAtomsAndBonds) {
  TopologyBlock t = topology(2, bonds({{0, 1}}));
  QueryRows rows = rows_of(t);
  // The old bond row carries a query of its own in its record.
  rows.bonds[0].bond.rare_for_edit().query = BondQuery::leaf(BondPredicate::IsAromatic{true});
  model::topology::TopologyEditor editor = model::topology::TopologyEditor::from_topology(t);
  ASSERT_TRUE(editor.bonds.size() == 1);
  // The edited topology's record gets the same query, so a rebuild that copied either record
  // unchanged would still show one.
  editor.bonds[0].rare_for_edit().query = BondQuery::leaf(BondPredicate::IsAromatic{true});
  const AtomId added = editor.append_atom(Atom::new_(AtomId(2), 0));
  ASSERT_TRUE(editor.add_bond_with_order(AtomId(1), added, BondOrder::Single));
  auto [edited, mapping] = model::topology::apply_edit(std::move(editor)).value();
  // Alignment succeeds although the row's bond record holds a query that t's bond lacks: such a
  // difference in the record is not a mismatch.
  auto state = QueryGraph::check_state_alignment(rows.atoms, rows.bonds, t).value();

  // New atom 2 and new bond 1 have no old row, so these two rows must be supplied, with ids and
  // endpoints that fit the edited topology.
  const QueryAtom new_atom{AtomId(2),
                           QueryAtomIdentity::element(elements::Element::of(0)),
                           PredicateOrigin::Explicit,
                           {},
                           AtomQuery::leaf(AtomPredicate::Any{})};
  const QueryBond new_bond{edited.bonds()[1], PredicateOrigin::CarrierDerived,
                           BondQuery::leaf(BondPredicate::Order{BondOrder::Single})};
  auto ok =
      QueryGraph::from_topology(state, edited, mapping, std::span(&new_atom, 1), std::span(&new_bond, 1));
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(ok->atoms[2].predicate, new_atom.predicate);
  EXPECT_EQ(ok->bonds[1].predicate, new_bond.predicate);
  // A mapped bond's record loses its own query; the row's predicate stays.
  EXPECT_FALSE(ok->bonds[0].bond.rare().query);
  EXPECT_EQ(ok->bonds[0].predicate, rows.bonds[0].predicate);

  struct Case {
    const char* name;
    std::vector<QueryAtom> atoms;
    std::vector<QueryBond> bonds;
    const char* message;
  };
  // Each bad row is the good one with a single field changed, so the other checks on it still
  // pass.
  QueryAtom wrong_id = new_atom;
  wrong_id.id = AtomId(5);
  QueryAtom non_element = new_atom;
  non_element.identity = QueryAtomIdentity::atomic_number_only(150);
  QueryBond wrong_ends = new_bond;
  wrong_ends.bond.begin = AtomId(0);
  // Too few and too many rows fail differently: a missing row is named by its new index, here atom
  // 2 or bond 1, while a surplus is reported as a count, 2 against 1.
  const Case cases[] = {
      {"no atom row",
       {},
       {new_bond},
       "query-state mapping appends atom row 2, which has no source query row"},
      {"two atom rows",
       {new_atom, new_atom},
       {new_bond},
       "query-state mapping supplied 2 appended atom rows, expected 1"},
      {"atom row id", {wrong_id}, {new_bond}, "query atom row 2 has id AtomId(5), expected AtomId(2)"},
      {"atom row identity",
       {non_element},
       {new_bond},
       "query atom row 2 (id 2) has non-Element atomic number 150, which cannot align with concrete "
       "topology"},
      {"no bond row",
       {new_atom},
       {},
       "query-state mapping appends bond row 1, which has no source query row"},
      {"bond row endpoints",
       {new_atom},
       {wrong_ends},
       "query bond row 1 has endpoints (AtomId(0), AtomId(2)), expected topology endpoints (AtomId(1), "
       "AtomId(2))"},
  };
  for (const Case& c : cases) {
    // The same state, topology and mapping serve each call, so only the appended rows vary between
    // cases.
    auto r = QueryGraph::from_topology(state, edited, mapping, c.atoms, c.bonds);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message(), c.message) << c.name;
  }
}

TEST(QueryStateRebuild, MappingsThatDoNotFitTheTopology) {
  TopologyBlock t = topology(2, bonds({{0, 1}}));
  const QueryRows rows = rows_of(t);
  auto state = QueryGraph::check_state_alignment(rows.atoms, rows.bonds, t).value();

  // The mapping covers one atom while the topology has two, so the atom count fails although the
  // state itself holds two rows.
  model::topology::TopologyMapping short_mapping = model::topology::TopologyMapping::identity(1, 1);
  auto r = QueryGraph::from_topology(state, t, short_mapping, {}, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "query atom state has 1 rows, expected 2");

  model::topology::TopologyMapping past = model::topology::TopologyMapping::identity(2, 1);
  // New atom 1 now claims old row 4, but the state has only rows 0 and 1. The error is of kind
  // Mapping and keeps the underlying failure as its cause.
  past.atom_new_to_old[1] = 4;
  auto p = QueryGraph::from_topology(state, t, past, {}, {});
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().kind(), "Mapping");
  ASSERT_NE(p.error().cause(), nullptr);
  EXPECT_EQ(p.error().message(),
            "query-state mapping is invalid: atom new-to-old mapping row 1 refers to 4, outside 2 rows");

  // Entries beyond the topology's rows are ignored.
  auto extra = QueryGraph::from_topology(state, t, model::topology::TopologyMapping::identity(3, 2), {}, {});
  ASSERT_TRUE(extra);
  EXPECT_EQ(extra->atoms.size(), 2u);
}

TEST(QueryCarrier, CarrierAtomsAndCopyBack) {
  QueryAtom row{AtomId(4),
                QueryAtomIdentity::atomic_number_only(200),
                PredicateOrigin::Explicit,
                {},
                AtomQuery::leaf(AtomPredicate::Any{})};
  // A concrete atom needs a real element, so a row with only the number 200 cannot be converted.
  // The error names the atom by its id, 4, not by a row index.
  auto bad = row.to_carrier_atom();
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "query atom 4 has non-Element atomic number 200");
  EXPECT_EQ(debug_string(bad.error()), "NonElementAtomicNumber { atom: AtomId(4), atomic_number: 200 }");

  row.identity = QueryAtomIdentity::element(elements::Element::of(6));
  row.properties.formal_charge = -1;
  const Atom carrier = row.to_carrier_atom().value();
  EXPECT_EQ(carrier.element, 6);
  EXPECT_EQ(carrier.id, AtomId(4));
  EXPECT_EQ(carrier.properties, row.properties);

  TopologyBlock t = topology(2, bonds({{0, 1}}));
  QueryGraph g;
  QueryRows rows = rows_of(t);
  g.atoms = rows.atoms;
  // Both carrier atoms are made aromatic below, so the changed identity alone explains why row 1
  // is left untouched.
  g.atoms[1].identity = QueryAtomIdentity::element(elements::Element::of(7));  // no longer its carrier
  // The parts are taken from a clone, so t keeps its own atoms and bonds.
  auto parts = t.clone().into_parts();
  parts.atoms[0].properties.is_aromatic = true;
  parts.atoms[1].properties.is_aromatic = true;
  const TopologyBlock perceived =
      TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {}).value();
  // Properties are copied into g in place, and only to a row whose identity still matches the
  // carrier's element. The graph's bonds are never filled in here.
  QueryGraph::copy_carrier_atom_properties(g, perceived);
  EXPECT_TRUE(g.atoms[0].properties.is_aromatic);
  EXPECT_FALSE(g.atoms[1].properties.is_aromatic);
}

}  // namespace
}  // namespace brevantis::model::query
