// The quick paths of the matcher against the general search they stand in
// for: each must find the same mappings in the same order.

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "model/properties/property_errors.hpp"
#include "search/compiled_query.hpp"
#include "search/screen.hpp"
#include "search_fixtures.hpp"

namespace brevantis::search::testing {
namespace {

using model::BondOrder;
using P = AtomPredicate;

// The mappings of a one-atom query found by the state machine itself: one
// search pinned at each target atom in turn.
Mappings state_machine_mappings(const Target& t, const QueryGraph& q, const SubstructMatchParams& params) {
  PreparedTarget facts;
  facts.assemble(t.view());
  RecursiveMatchTable table;
  Mappings out;
  for (uint32_t a = 0; a < t.topology.atom_count(); ++a) {
    matcher::MatchSink sink;
    auto r = matcher::run_match_search(facts, q, params, &table, nullptr, sink, matcher::Seed{0, a});
    if (!r) {
      ADD_FAILURE() << r.error().message();
      return {};
    }
    for (size_t i = 0; i < sink.count; ++i) out.emplace_back(sink.match(i).begin(), sink.match(i).end());
  }
  return out;
}

TEST(Shortcuts, OneAtomQueriesMatchAsTheStateMachineDoes) {
  auto t = target("OC(=O)c1ccncc1C[N+](C)(C)C.[Cl-]");
  const QueryGraph queries[] = {
      QueryBuilder().atom(aromatic(6)).build(),
      QueryBuilder().atom(element(7)).build(),
      QueryBuilder().atom(all_of({aliphatic(8), leaf(P::TotalDegree{1})})).build(),
      QueryBuilder().atom(any_of({aliphatic(17), leaf(P::FormalCharge{1})})).build(),
      QueryBuilder().atom(leaf(P::InRing{})).build(),
  };
  SubstructMatchParams all;
  all.max_matches = 0;
  all.uniquify = false;
  for (size_t i = 0; i < std::size(queries); ++i) {
    const Mappings general = state_machine_mappings(*t, queries[i], all);
    EXPECT_FALSE(general.empty()) << i;
    EXPECT_EQ(mappings(*t, queries[i], all), general) << i;
    PreparedTarget facts;
    facts.assemble(t->view());
    const CompiledQuery compiled = matcher::compute_matching_order(QueryGraph::clone_graph(queries[i], false));
    auto maps = matcher::substruct_atom_maps_compiled(facts, compiled, all);
    ASSERT_TRUE(maps) << maps.error().message();
    EXPECT_EQ(*maps, general) << i;
    SubstructMatchParams first;
    first.max_matches = 1;
    EXPECT_EQ(mappings(*t, queries[i], first), Mappings(general.begin(), general.begin() + 1)) << i;
  }
}

// A compiled query rejects atoms of another element before their
// predicates are evaluated; an uncompiled one evaluates every predicate.
TEST(Shortcuts, ElementOnlyAtomsMatchAsTheirPredicatesDo) {
  auto t = target("Cc1ccc(cc1)C(=O)NCc1ccco1");
  const QueryGraph queries[] = {
      QueryBuilder().atom(aromatic(6)).atom(aliphatic(6)).bond(0, 1).build(),
      QueryBuilder().atom(aliphatic(6)).atom(aliphatic(8)).bond(0, 1, order(BondOrder::Double)).build(),
      QueryBuilder().atom(element(6)).atom(element(8)).atom(element(6)).bond(0, 1).bond(1, 2).build(),
      QueryBuilder().atom(all_of({aliphatic(7), leaf(P::TotalDegree{3})})).atom(aliphatic(6)).bond(0, 1).build(),
      // The element sits in an And within an And: the screen still names it.
      QueryBuilder()
          .atom(all_of({all_of({leaf(P::TotalDegree{2}), aromatic(8)}), leaf(P::InRing{})}))
          .atom(aromatic(6))
          .bond(0, 1)
          .build(),
  };
  SubstructMatchParams all;
  all.max_matches = 0;
  all.uniquify = false;
  PreparedTarget facts;
  facts.assemble(t->view());
  for (size_t i = 0; i < std::size(queries); ++i) {
    const Mappings general = mappings(*t, queries[i], all);
    EXPECT_FALSE(general.empty()) << i;
    const CompiledQuery compiled = matcher::compute_matching_order(QueryGraph::clone_graph(queries[i], false));
    EXPECT_GE(compiled.screen.atom_elements[0], 6) << i;
    auto maps = matcher::substruct_atom_maps_compiled(facts, compiled, all);
    ASSERT_TRUE(maps) << maps.error().message();
    EXPECT_EQ(*maps, general) << i;
  }
}

// A compiled bond that names only orders is still held to the rest of the
// bond test: a bond callback, bond properties to compare.
TEST(Shortcuts, OrderOnlyBondsGiveWayToTheRestOfTheBondTest) {
  auto acid = target("CC(=O)O");
  PreparedTarget facts;
  facts.assemble(acid->view());
  const CompiledQuery carbonyl = matcher::compute_matching_order(
      QueryBuilder().atom(aliphatic(6)).atom(aliphatic(8)).bond(0, 1, order(BondOrder::Double)).build());
  const auto count = [&](const SubstructMatchParams& params) {
    auto n = matcher::substruct_count_compiled(facts, carbonyl, params);
    EXPECT_TRUE(n.has_value()) << n.error().message();
    return n ? *n : 0;
  };
  EXPECT_EQ(count({}), 1u);
  SubstructMatchParams rejecting;
  rejecting.extra_bond_check = std::make_shared<const BondCheck>([](const auto&, const auto&) { return false; });
  EXPECT_EQ(count(rejecting), 0u);
  SubstructMatchParams property;
  property.bond_properties = {"label"};
  CompiledQuery labelled = matcher::compute_matching_order(QueryGraph::clone_graph(carbonyl.query, false));
  ASSERT_TRUE(labelled.query.bonds[0].bond.properties.insert("label", model::properties::PropertyValue::from_str("x")));
  auto n = matcher::substruct_count_compiled(facts, labelled, property);
  ASSERT_TRUE(n.has_value()) << n.error().message();
  EXPECT_EQ(*n, 0u);
}

// The per-thread search buffers are kept between searches rather than
// refilled: a search stopped mid-way must leave them as clean as one that
// ran to its end.
TEST(Shortcuts, AStoppedSearchLeavesTheNextOneUnchanged) {
  auto big = target("c1ccc2cc3ccccc3cc2c1CCOCCN");
  auto small = target("c1ccccc1O");
  const QueryGraph ring = [] {
    QueryBuilder b;
    for (int i = 0; i < 6; ++i) b.atom(aromatic(6));
    for (uint32_t i = 0; i < 6; ++i) b.bond(i, (i + 1) % 6);
    return b.build();
  }();
  SubstructMatchParams all;
  all.max_matches = 0;
  all.uniquify = false;
  const Mappings on_big = mappings(*big, ring, all);
  const Mappings on_small = mappings(*small, ring, all);
  ASSERT_EQ(on_small.size(), 12u);
  SubstructMatchParams first;
  first.max_matches = 1;
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(mappings(*big, ring, first).size(), 1u);
    EXPECT_EQ(mappings(*small, ring, all), on_small);
    EXPECT_EQ(mappings(*big, ring, all), on_big);
  }
}

// A one-atom query that is an Or of recursive leaves, asked only whether it
// occurs, is answered by searching each leaf's graph for one mapping.
TEST(Shortcuts, AnOrOfRecursiveLeavesOccursWhereOneOfItsGraphsDoes) {
  const auto pair = [](uint8_t a, uint8_t b) {
    return QueryBuilder().atom(element(a)).atom(element(b)).bond(0, 1).build();
  };
  const QueryGraph query =
      QueryBuilder()
          .atom(any_of({recursive(pair(8, 7), 1), recursive(pair(17, 6), 2), recursive(pair(7, 6), 3)}))
          .build();
  const CompiledQuery compiled = matcher::compute_matching_order(QueryGraph::clone_graph(query, false));
  for (const char* smiles : {"CCN", "c1ccccc1Cl", "CCON", "CCCC", "O"}) {
    auto t = target(smiles);
    PreparedTarget facts;
    facts.assemble(t->view());
    SubstructMatchParams all;
    all.max_matches = 0;
    auto maps = matcher::substruct_atom_maps_compiled(facts, compiled, all);
    SubstructMatchParams first;
    first.max_matches = 1;
    auto count = matcher::substruct_count_compiled(facts, compiled, first);
    ASSERT_TRUE(maps && count) << smiles;
    EXPECT_EQ(*count, maps->empty() ? 0u : 1u) << smiles;
  }
}

// A yes/no search of a connected query walks out from its rarest atom in
// place of the state machine: it must say yes exactly where the state
// machine finds a mapping (through rings, branches and dead ends), and
// leave the search rows clean for the next search.
TEST(Shortcuts, TheFirstMappingWalkOccursWhereTheStateMachineFindsAMapping) {
  std::vector<QueryGraph> queries;
  {
    QueryBuilder b;
    for (int i = 0; i < 6; ++i) b.atom(aromatic(6));
    for (uint32_t i = 0; i < 6; ++i) b.bond(i, (i + 1) % 6);
    queries.push_back(b.build());  // c1ccccc1
  }
  {
    QueryBuilder b;
    for (uint8_t e : {6, 6, 6, 7, 6, 6}) b.atom(aromatic(e));
    for (uint32_t i = 0; i < 6; ++i) b.bond(i, (i + 1) % 6);
    queries.push_back(b.build());  // c1ccncc1
  }
  {
    QueryBuilder b;
    for (int i = 0; i < 10; ++i) b.atom(aromatic(6));
    for (uint32_t i = 0; i < 9; ++i) b.bond(i, i + 1);
    b.bond(9, 0).bond(4, 9);
    queries.push_back(b.build());  // c1cccc2ccccc12
  }
  {
    QueryBuilder b;
    for (int i = 0; i < 7; ++i) b.atom(aromatic(6));
    for (uint32_t i = 0; i < 6; ++i) b.bond(i, (i + 1) % 6);
    b.bond(0, 6, order(BondOrder::Single));
    queries.push_back(b.build());  // c1ccccc1-c
  }
  queries.push_back(QueryBuilder()
                        .atom(aliphatic(6))
                        .atom(aliphatic(8))
                        .atom(aliphatic(8))
                        .atom(element(6))
                        .bond(0, 1, order(BondOrder::Double))
                        .bond(0, 2, order(BondOrder::Single))
                        .bond(0, 3)
                        .build());  // C(=O)(-O)[#6]
  // One-atom queries, counted from the candidates of their kind.
  queries.push_back(QueryBuilder().atom(aromatic(7)).build());
  queries.push_back(QueryBuilder().atom(all_of({aliphatic(8), leaf(P::TotalDegree{1})})).build());
  queries.push_back(QueryBuilder().atom(all_of({element(6), leaf(P::InRing{})})).build());
  SubstructMatchParams first;
  first.max_matches = 1;
  SubstructMatchParams all;
  all.max_matches = 0;
  all.uniquify = false;
  for (const char* smiles : {"c1ccc2cc3ccccc3cc2c1", "c1ccc(-c2ccccc2)cc1", "c1ccncc1", "Cc1ccc2ncccc2c1",
                             "CC(=O)O", "OC(=O)C(N)Cc1ccc(O)cc1", "CCO", "C1CCCCC1"}) {
    const auto t = target(smiles);
    // Counts alone, and counts with the atoms by kind that roots are taken from.
    for (const screen::TargetScreen& screen :
         {screen::TargetScreen::of(t->topology), screen::TargetScreen::indexed(t->topology)}) {
      MatchTarget view = t->view();
      view.screen = &screen;
      PreparedTarget facts;
      facts.assemble(view);
      for (size_t i = 0; i < queries.size(); ++i) {
        const CompiledQuery compiled =
            matcher::compute_matching_order(QueryGraph::clone_graph(queries[i], false));
        const Mappings general = mappings(*t, queries[i], all);
        auto count = matcher::substruct_count_compiled(facts, compiled, first);
        ASSERT_TRUE(count) << count.error().message();
        EXPECT_EQ(*count, general.empty() ? 0u : 1u) << i << " on " << smiles;
        auto counted = matcher::substruct_count_compiled(facts, compiled, all);
        ASSERT_TRUE(counted) << counted.error().message();
        if (queries[i].atoms.size() == 1) {
          EXPECT_EQ(*counted, general.size()) << i << " on " << smiles;
        }
        auto maps = matcher::substruct_atom_maps_compiled(facts, compiled, all);
        ASSERT_TRUE(maps) << maps.error().message();
        EXPECT_EQ(sorted(*maps), sorted(general)) << i << " on " << smiles;
      }
    }
  }
}

// The atoms by kind hold exactly the atoms of each element and aromaticity.
TEST(Shortcuts, AtomsByKindAreTheAtomsThatPassTheElementTest) {
  for (const char* smiles : {"c1ccncc1CC(=O)[O-].[Na+]", "CCO", "c1ccc2[nH]ccc2c1N", "[He]"}) {
    const auto t = target(smiles);
    const screen::TargetScreen screen = screen::TargetScreen::indexed(t->topology);
    std::span<const uint32_t> found;
    EXPECT_FALSE(screen::TargetScreen::of(t->topology).atoms_of(6, -1, found)) << smiles;
    for (int16_t e : {1, 2, 6, 7, 8, 11, 17}) {
      for (int8_t aromatic : {-1, 0, 1}) {
        std::vector<uint32_t> expected;
        for (uint32_t a = 0; a < t->topology.atom_count(); ++a) {
          const model::Atom& atom = t->topology.atoms()[a];
          if (atom.element == e && (aromatic < 0 || atom.properties.is_aromatic == (aromatic == 1)))
            expected.push_back(a);
        }
        ASSERT_TRUE(screen.atoms_of(e, aromatic, found)) << smiles;
        std::vector<uint32_t> got(found.begin(), found.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected) << smiles << " element " << e << " aromatic " << int{aromatic};
      }
    }
  }
}

}  // namespace
// The mark that a record's lists were checked stands in for walking them:
// it is set exactly when the walk passes, a marked record is refused or
// accepted as an unmarked one is, and changing the record clears it. The
// check reads each table's entries in one pass and walks ring by ring only
// on a fault: every fault the walk names must still be found.
TEST(Shortcuts, CheckedRingListsAreJudgedAsTheWalkJudgesThem) {
  auto t = target("c1ccc2ccccc2c1C1CC1");
  const auto verdict = [](const rings::RingInfo& info) {
    auto r = target::validate_ring_tables(info.atom_members.size(), info.bond_members.size(), info);
    return r ? std::string("ok") : r.error().message();
  };
  rings::RingInfo sound = t->rings;
  // Each fault the walk names, wherever in the lists it lies.
  const size_t far[] = {99};
  const size_t first[] = {0};
  const size_t three[] = {0, 1, 2};
  const size_t far_third[] = {0, 1, 99};
  struct Fault {
    const char* name;
    std::span<const size_t> ring_atoms, ring_bonds, family_atoms, family_bonds;
  };
  const Fault faults[] = {
      {"ring atom past the rows", far_third, three, {}, {}},
      {"ring bond past the rows", three, far_third, {}, {}},
      {"ring lengths differ", three, first, {}, {}},
      {"family atom past the rows", {}, {}, far, first},
      {"family bond past the rows", {}, {}, first, far},
      {"family atoms without bonds", {}, {}, first, {}},
  };
  std::vector<rings::RingInfo> records{sound};
  for (const Fault& fault : faults) {
    rings::RingInfo info = sound;
    if (!fault.ring_atoms.empty()) {
      info.atom_rings.push_back(fault.ring_atoms);
      info.bond_rings.push_back(fault.ring_bonds);
    }
    if (!fault.family_atoms.empty()) info.atom_ring_families.push_back(fault.family_atoms);
    if (!fault.family_bonds.empty()) info.bond_ring_families.push_back(fault.family_bonds);
    EXPECT_NE(verdict(info), "ok") << fault.name;
    records.push_back(std::move(info));
  }
  for (rings::RingInfo& info : records) {
    const std::string unmarked = verdict(info);
    target::mark_ring_lists_checked(info);
    EXPECT_EQ(info.lists_within_rows, unmarked == "ok") << unmarked;
    EXPECT_EQ(verdict(info), unmarked);
  }
  const auto cleared_by = [&](auto change) {
    rings::RingInfo info = sound;
    change(info);
    return !info.lists_within_rows;
  };
  EXPECT_TRUE(cleared_by([](rings::RingInfo& i) { i.resize_members(3, 3); }));
  EXPECT_TRUE(cleared_by([](rings::RingInfo& i) { i.reset(true); }));
  const size_t ring_atoms[] = {10, 11, 12};
  const size_t ring_bonds[] = {11, 12, 13};
  EXPECT_TRUE(cleared_by([&](rings::RingInfo& i) { (void)i.add_ring(ring_atoms, ring_bonds); }));
  EXPECT_TRUE(cleared_by([&](rings::RingInfo& i) { rings::RingInfo::RingBatch batch(i); }));
  // A shrunken record names atoms past its rows again: once its mark is
  // gone the walk finds them.
  rings::RingInfo shrunk = sound;
  shrunk.resize_members(3, 3);
  EXPECT_NE(verdict(shrunk), "ok");
}

}  // namespace brevantis::search::testing
