/*
 * Runs the substructure matcher on hand-built query graphs and small SMILES targets, and checks
 * mappings, limits, stereo, generic labels and error texts. A test builds a target with its ring
 * and valence facts, builds a query with QueryBuilder, and hands both to the mappings helper, or
 * calls the matcher itself where an error or a bond mapping is examined. The later tests go below
 * the search, to the matching order, the preparation of a target's facts and the evaluation of
 * single predicates. The interrupt request is state shared between searches, so the test that
 * raises it also checks that it is cleared again.
 */
#include <gtest/gtest.h>

#include "model/properties/property_errors.hpp"
#include "search/compiled_query.hpp"
#include "search/query_behavior.hpp"
#include "search_fixtures.hpp"
#include "threads/interrupt.hpp"

namespace brevantis::search::testing {
namespace {

using model::BondOrder;
using P = AtomPredicate;

QueryGraph benzene_ring() {
  QueryBuilder b;
  for (int i = 0; i < 6; ++i) b.atom(aromatic(6));
  // The modulo closes the ring: the last bond, i = 5, joins atoms 5 and 0.
  for (uint32_t i = 0; i < 6; ++i) b.bond(i, (i + 1) % 6, order(BondOrder::Aromatic));
  return b.build();
}

TEST(Matcher, UniquifyKeepsOneMappingPerTargetAtomSet) {
  auto benzene = target("c1ccccc1");
  EXPECT_EQ(mappings(*benzene, benzene_ring()).size(), 1u);
  SubstructMatchParams all;
  all.uniquify = false;
  // Six starting atoms times two directions round the ring give 12 mappings. All cover the same
  // six target atoms, which is why the default parameters keep just one.
  EXPECT_EQ(mappings(*benzene, benzene_ring(), all).size(), 12u);
}

TEST(Matcher, MaxMatchesLimitsTheResult) {
  auto naphthalene = target("c1ccc2ccccc2c1");
  const QueryGraph q = QueryBuilder().atom(aromatic(6)).build();
  // A limit of 0 means no limit, so all ten carbons of naphthalene are found.
  for (auto [limit, expected] : {std::pair<uint64_t, size_t>{0, 10}, {1, 1}, {3, 3}}) {
    SubstructMatchParams p;
    p.max_matches = limit;
    EXPECT_EQ(mappings(*naphthalene, q, p).size(), expected) << limit;
  }
}

TEST(Matcher, FullResultsCarryBondMappings) {
  auto acid = target("OC(=O)CN");
  const QueryGraph q =
      QueryBuilder().atom(aliphatic(6)).atom(aliphatic(8)).bond(0, 1, order(BondOrder::Double)).build();
  auto r = matcher::substruct_matches(acid->view(), q, {});
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), 1u);
  // Mappings are indexed by query atom or bond and hold target indices. Query atom 0 is the
  // carbon, found at target atom 1, and the double bond is the second bond written in the SMILES,
  // index 1.
  EXPECT_EQ((*r)[0].atom_mapping, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ((*r)[0].bond_mapping, (std::vector<int64_t>{1}));
}

TEST(Matcher, MissingFactsAndUnsupportedLeavesFailWithTheirMessages) {
  auto ethanol = target("CCO");
  // Carries the topology alone, so a leaf that asks for ring or valence facts has nothing to read
  // and must fail instead of counting as no match.
  const MatchTarget bare = MatchTarget::of(ethanol->topology);
  const QueryGraph unsupported = QueryBuilder().atom(leaf(P::UnsupportedFeature{"chirality class"})).build();
  struct Case {
    const char* name;
    QueryGraph query;
    MatchTarget target;
    const char* message;
  } cases[] = {
      {"ring leaf of an atom", QueryBuilder().atom(leaf(P::InRing{})).build(), bare,
       "numAtomRings reached uninitialized RingInfo (atom=Some(0), bond=None)"},
      {"ring leaf of a bond",
       QueryBuilder()
           .atom(element(6))
           .atom(element(6))
           .bond(0, 1, bond_leaf(BondPredicate::IsInRing{true}))
           .build(),
       bare, "numBondRings reached uninitialized RingInfo (atom=None, bond=Some(0))"},
      {"valence leaf", QueryBuilder().atom(leaf(P::TotalValence{4})).build(), bare,
       "atom 0 reached getValence(EXPLICIT) without initialized explicit_valence"},
      {"unsupported leaf", unsupported, ethanol->view(),
       "substructure matching branch chirality class is unsupported until QueryAtom::Match is source-ported"},
  };
  for (const Case& c : cases) {
    auto r = matcher::substruct_matches(c.target, c.query, {});
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().message(), c.message) << c.name;
  }
  // Reported before the trivial outcomes: here the query outnumbers the target.
  auto small = target("C");
  QueryGraph big = QueryBuilder().atom(leaf(P::Any{})).atom(leaf(P::UnsupportedFeature{"x"})).build();
  EXPECT_FALSE(matcher::substruct_matches(small->view(), big, {}).has_value());
  // And by every entry on an empty target, the counting one included.
  auto empty = target("");
  EXPECT_FALSE(matcher::substruct_matches(empty->view(), big, {}).has_value());
  const CompiledQuery compiled = matcher::compute_matching_order(QueryGraph::clone_graph(big, false));
  EXPECT_FALSE(matcher::substruct_matches_computing_facts(empty->view(), compiled, {}).has_value());
}

TEST(Matcher, AnInterruptedSearchFailsOnceWithItsWarningAndTheNextOneRuns) {
  auto ethanol = target("CCO");
  const QueryGraph carbon = QueryBuilder().atom(element(6)).build();
  // In ethanol this pair fits only C1 with O2. The nested query below therefore needs a carbon
  // next to C1 and has one match, C1 with C0.
  const QueryGraph pair =
      QueryBuilder().atom(element(6)).atom(element(8)).bond(0, 1, bond_leaf(BondPredicate::Any{})).build();
  // The second query's interrupt is seen inside its recursive root search,
  // which the outer search then passes on: still one warning.
  const QueryGraph nested = QueryBuilder()
                                .atom(recursive(pair))
                                .atom(element(6))
                                .bond(0, 1, bond_leaf(BondPredicate::Any{}))
                                .build();
  for (const QueryGraph* q : {&carbon, &nested}) {
    // Raised anew for each query, because the interrupted search takes the request back, as the
    // last check of the loop shows.
    threads::interrupt::raise_for_testing();
    ::testing::internal::CaptureStderr();
    auto interrupted = matcher::substruct_matches(ethanol->view(), *q, {});
    // Reading the captured text also ends the capture. It has to happen in each round, since
    // googletest allows one stderr capture at a time.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Substructure search was interrupted, result may not include all matches\n");
    ASSERT_FALSE(interrupted.has_value());
    EXPECT_TRUE(interrupted.error().is<MatchError::Interrupted>());
    EXPECT_FALSE(threads::interrupt::requested());
  }
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(mappings(*ethanol, carbon).size(), 2u);
  EXPECT_EQ(mappings(*ethanol, nested).size(), 1u);
  // An uninterrupted search that finds nothing gives an empty list and no warning, unlike an
  // interrupted one.
  EXPECT_EQ(mappings(*ethanol, QueryBuilder().atom(element(7)).build()).size(), 0u);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(Matcher, RecursiveRootsAreCompleteWhateverTheLimits) {
  auto neopentane = target("CC(C)(C)C");
  const QueryGraph pair = QueryBuilder()
                              .atom(aliphatic(6))
                              .atom(aliphatic(6))
                              .bond(0, 1, bond_leaf(BondPredicate::Any{}))
                              .build();
  const QueryGraph q = QueryBuilder().atom(recursive(pair)).build();
  SubstructMatchParams p;
  p.max_matches = 0;
  p.max_recursive_matches = 1;
  // Each of the five carbons has a carbon neighbour and so is a root. A recursive limit of 1 that
  // cut the root list short would leave fewer than five.
  EXPECT_EQ(mappings(*neopentane, q, p).size(), 5u);
  // Without the table the leaf falls back to its own (empty) root list.
  p.recursion_possible = false;
  EXPECT_TRUE(mappings(*neopentane, q, p).empty());
}

TEST(Matcher, TetrahedralChiralityIsComparedByParity) {
  auto query_molecule = target("C[C@H](N)O");
  // The query takes over the stereo centre of its molecule, but the centre is compared only under
  // use_chirality. Without it all four targets match. In the second target two neighbours swap
  // places and the mark changes from @ to @@, two reversals that cancel out.
  const QueryGraph q = query_of(query_molecule->topology);
  struct Case {
    const char* smiles;
    bool matches_with_chirality;
  } cases[] = {
      {"C[C@H](N)O", true},
      {"N[C@@H](C)O", true},  // the same centre written from another neighbour
      {"C[C@@H](N)O", false},
      {"CC(N)O", false},
  };
  SubstructMatchParams chiral;
  chiral.use_chirality = true;
  for (const Case& c : cases) {
    auto t = target(c.smiles);
    EXPECT_EQ(mappings(*t, q).size(), 1u) << c.smiles;
    EXPECT_EQ(mappings(*t, q, chiral).size(), c.matches_with_chirality ? 1u : 0u) << c.smiles;
  }
  // Lifts the refusal of the last case above: a query centre with a given parity now accepts a
  // target centre that has none.
  chiral.specified_stereo_query_matches_unspecified = true;
  EXPECT_EQ(mappings(*target("CC(N)O"), q, chiral).size(), 1u);
}

TEST(Matcher, DoubleBondStereoMustAgreeWithChirality) {
  auto trans = target("C/C=C/C");
  auto cis = target("C/C=C\\C");
  const QueryGraph q = query_of(trans->topology);
  SubstructMatchParams chiral;
  chiral.use_chirality = true;
  EXPECT_EQ(mappings(*trans, q, chiral).size(), 1u);
  EXPECT_TRUE(mappings(*cis, q, chiral).empty());
  EXPECT_EQ(mappings(*cis, q).size(), 1u);
}

TEST(Matcher, GenericGroupsTestTheSubstituentOfTheLabelledAtom) {
  // Builds an aromatic six-ring with a seventh atom, index 6, singly bonded to ring atom 0. That
  // atom accepts anything by its predicate, so the label alone decides between targets. The label
  // is set through with_last_atom and must therefore be set right after its atom is added.
  auto ring_with_label = [](const char* label) {
    QueryBuilder b;
    for (int i = 0; i < 6; ++i) b.atom(aromatic(6));
    for (uint32_t i = 0; i < 6; ++i) b.bond(i, (i + 1) % 6, order(BondOrder::Aromatic));
    b.atom(leaf(P::Any{})).with_last_atom([&](model::query::QueryAtom& a) {
      (void)a.properties.props.insert("_QueryAtomGenericLabel",
                                      model::properties::PropertyValue::from_str(label));
    });
    b.bond(0, 6, order(BondOrder::Single));
    return b.build();
  };
  // The ring part of the query needs six aromatic carbons, so in phenylpyridine it can only lie on
  // the benzene ring and the label tests the pyridine. Label text is case-sensitive: "Alkyl"
  // refuses the oxygen of phenol, while "alkyl" lets it through.
  struct Case {
    const char* smiles;
    const char* label;
    bool matches;
  } cases[] = {
      {"CCc1ccccc1", "Alkyl", true},
      {"CCc1ccccc1", "Alkenyl", false},
      {"C=Cc1ccccc1", "Alkenyl", true},
      {"C=Cc1ccccc1", "AEL", true},
      {"C=Cc1ccccc1", "Alkyl", false},
      {"Oc1ccccc1", "Group", true},
      {"Oc1ccccc1", "Alkyl", false},
      {"Oc1ccccc1", "alkyl", true},
      {"COc1ccccc1", "Alkoxy", true},
      {"c1ccccc1-c1ccccc1", "Carboaryl", true},
      {"c1ccccc1-c1ccncc1", "Carboaryl", false},
      {"c1ccccc1-c1ccncc1", "Heteroaryl", true},
      {"C1CCC=CC1c1ccccc1", "Carbocycloalkenyl", true},
      {"C1CCCCC1c1ccccc1", "Carbocycloalkenyl", false},
  };
  SubstructMatchParams p;
  p.use_generic_matchers = true;
  for (const Case& c : cases) {
    // Only emptiness is compared, because the number of matches varies with the target: in
    // biphenyl either ring can play the part of the query ring.
    EXPECT_EQ(!mappings(*target(c.smiles), ring_with_label(c.label), p).empty(), c.matches)
        << c.label << " on " << c.smiles;
  }
}

TEST(CompiledQuery, MatchingOrderPutsSmallDegreeClassesFirstAndIsolatedAtomsLast) {
  const QueryGraph chain =
      QueryBuilder().atom(element(6)).atom(element(6)).atom(element(6)).bond(0, 1).bond(1, 2).build();
  // Atom 1 is alone in having two bonds, while atoms 0 and 2 share degree one, so the smaller
  // class goes first: 1, then 0 and 2.
  EXPECT_EQ(matcher::compute_matching_order(chain).matching_order, (std::vector<uint64_t>{1, 0, 2}));
  const QueryGraph split =
      QueryBuilder().atom(element(6)).atom(element(6)).atom(element(6)).bond(1, 2).build();
  // Atom 0 is the only one of its degree too, but having no bonds it goes last, behind the bonded
  // pair 1 and 2.
  EXPECT_EQ(matcher::compute_matching_order(split).matching_order, (std::vector<uint64_t>{1, 2, 0}));
}

TEST(PreparedTarget, FactsThatDoNotFitTheTargetAreRefused) {
  auto heptane = target("CCCCCCC");
  // Shortened on a copy, since the target's own valences are needed whole by the next call, where
  // the ring information has to be the only thing wrong.
  valence::ValenceCache short_rows = heptane->valences;
  short_rows.explicit_valence.pop_back();
  PreparedTarget out;
  auto r = target::prepare_target(heptane->view(), heptane->rings, &short_rows, out);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "valence field explicit_valence has 6 rows; expected 7");
  PreparedTarget out2;
  r = target::prepare_target(heptane->view(), rings::RingInfo{}, &heptane->valences, out2);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "prepared ring information is not initialized");
  PreparedTarget out3;
  // Null valences are accepted, unlike a cache of the wrong length, and the hydrogen rows still
  // come out one per atom, seven for heptane.
  EXPECT_TRUE(target::prepare_target(heptane->view(), heptane->rings, nullptr, out3).has_value());
  EXPECT_EQ(out3.implicit_hydrogens.size(), 7u);
}

TEST(Predicates, CombinatorsAndQueryAgainstQueryComparison) {
  auto ethane = target("CC");
  PreparedTarget facts;
  facts.assemble(ethane->view());
  auto holds = [&](const AtomQuery& tree) {
    return *query_behavior::atom_predicate_matches(tree, 0, facts, false, nullptr);
  };
  const AtomQuery yes = leaf(P::Any{});
  const AtomQuery no = AtomQuery::not_(leaf(P::Any{}));
  // Three true children give false, so xor here means exactly one true child. Parity would give
  // true.
  EXPECT_FALSE(holds(AtomQuery::xor_({yes, yes, yes})));
  EXPECT_TRUE(holds(AtomQuery::xor_({yes, no, no})));
  // An empty or_ is false and an empty and_ is true, which the next two checks see through a
  // parent that depends on that child alone.
  EXPECT_FALSE(holds(AtomQuery::and_({yes, AtomQuery::or_({})})));
  EXPECT_TRUE(holds(AtomQuery::or_({no, AtomQuery::and_({})})));

  using query_behavior::atom_predicates_compatible;
  const AtomQuery not_carbon = AtomQuery::not_(element(6));
  EXPECT_TRUE(atom_predicates_compatible(not_carbon, element(7)));
  EXPECT_FALSE(atom_predicates_compatible(not_carbon, element(6)));
  // A property leaf is not compatible even with an equal leaf, so comparing a query with itself
  // can fail.
  EXPECT_FALSE(atom_predicates_compatible(leaf(P::HasProperty{"a"}), leaf(P::HasProperty{"a"})));
  EXPECT_TRUE(atom_predicates_compatible(element(6), all_of({element(6), element(6)})));
  EXPECT_FALSE(atom_predicates_compatible(element(6), all_of({element(6), leaf(P::InRing{})})));
  // A child that leaves its frame undecided must not decide the frame the
  // walk enters next.
  EXPECT_TRUE(atom_predicates_compatible(any_of({element(7), all_of({element(6), element(6)})}), element(6)));
  EXPECT_FALSE(
      atom_predicates_compatible(any_of({element(7), all_of({element(6), element(8)})}), element(6)));
}

}  // namespace
}  // namespace brevantis::search::testing
