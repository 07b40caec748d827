// A table of queries against a table of molecules, with every expected match
// written by hand. Each query carries the SMARTS text it stands for.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "model/properties/property_errors.hpp"
#include "search/compiled_query.hpp"
#include "search/kept_query.hpp"
#include "search/screen.hpp"
#include "search_fixtures.hpp"

namespace brevantis::search::testing {
namespace {

using model::BondOrder;
using P = AtomPredicate;

// The position in this list is the key used by the expected matches below, so inserting or
// reordering molecules shifts every table entry. Atoms are numbered in the order they are written
// in the SMILES.
const char* const kMolecules[] = {
    "CCO",             // 0: C0 C1 O2
    "Oc1ccccc1",       // 1: O0, ring c1..c6 (c1 bears the O)
    "CC(=O)[O-]",      // 2: C0 C1 O2 O3(-)
    "NC1CC1",          // 3: N0, ring C1 C2 C3
    "c1ccc2ccccc2c1",  // 4: fusion atoms 3 and 8
    "OC(=O)CN",        // 5: O0 C1 O2 C3 N4
    "C1CCCCC1",        // 6
    "C[N+](C)(C)C",    // 7: N1 charged
};
constexpr size_t kMoleculeCount = std::size(kMolecules);

// The SMARTS text is never parsed here, it only labels failures, so build and smarts have to be
// kept in step by hand. build is a function so that each test gets a graph of its own to compile
// or move from.
struct QueryCase {
  const char* name;
  const char* smarts;
  std::function<QueryGraph()> build;
  // Molecule index to its matches; molecules not listed have none.
  std::map<size_t, Mappings> expected;
};

// Turns a list of target atoms into one-atom matches: {1, 2} becomes the two matches {1} and {2}.
Mappings singles(std::initializer_list<int64_t> atoms) {
  Mappings m;
  for (int64_t a : atoms) m.push_back({a});
  return m;
}

QueryGraph one_atom(AtomQuery p) { return QueryBuilder().atom(std::move(p)).build(); }

// Shared by several tests below, one of which picks its cases by names that begin with
// "recursive", so renaming such a case drops it there. In the last case, which has no bond, every
// pairing counts: carbons 1 and 3 with oxygens 0 and 2 give four matches in molecule 5.
std::vector<QueryCase> query_cases() {
  return {
      {"aromatic carbon",
       "c",
       [] { return one_atom(aromatic(6)); },
       {{1, singles({1, 2, 3, 4, 5, 6})}, {4, singles({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})}}},
      {"hydroxyl oxygen by connections and hydrogens",
       "[OX2H]",
       [] {
         // Total degree counts hydrogens as well. The oxygen of ethanol has one carbon and one
         // hydrogen, which makes 2, while a carbonyl oxygen has a single neighbour and no
         // hydrogen.
         return one_atom(all_of({aliphatic(8), leaf(P::TotalDegree{2}), leaf(P::HydrogenCount{1})}));
       },
       {{0, singles({2})}, {1, singles({0})}, {5, singles({0})}}},
      {"negative charge",
       "[O-]",
       [] {
         // The charge tells the two oxygens of acetate apart: O3 carries -1 and matches, the
         // double-bonded O2 does not.
         return one_atom(all_of({aliphatic(8), leaf(P::FormalCharge{-1})}));
       },
       {{2, singles({3})}}},
      {"positive charge",
       "[N+]",
       [] {
         return one_atom(all_of({aliphatic(7), leaf(P::FormalCharge{1})}));
       },
       {{7, singles({1})}}},
      {"ring membership",
       "[#6;R]",
       [] {
         // Ring membership alone would accept ring atoms of any element. The oxygen of molecule 1
         // and the nitrogen of molecule 3 stay out on both counts, being neither carbon nor in a
         // ring.
         return one_atom(all_of({element(6), leaf(P::InRing{})}));
       },
       {{1, singles({1, 2, 3, 4, 5, 6})},
        {3, singles({1, 2, 3})},
        {4, singles({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {6, singles({0, 1, 2, 3, 4, 5})}}},
      {"smallest ring size",
       "[r3]",
       [] { return one_atom(leaf(P::SmallestRingSize{3})); },
       {{3, singles({1, 2, 3})}}},
      {"ring of size six, at most",
       "[#6;r{-6}]",
       [] {
         // The bound is an upper one, so the three-ring carbons of molecule 3 match as well, 3
         // being at most 6. The ring leaf beside it states that chain carbons, such as those of
         // ethanol, are not wanted.
         return one_atom(all_of({element(6), leaf(P::SmallestRingSizeLessEqual{6}), leaf(P::InRing{})}));
       },
       {{1, singles({1, 2, 3, 4, 5, 6})},
        {3, singles({1, 2, 3})},
        {4, singles({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {6, singles({0, 1, 2, 3, 4, 5})}}},
      {"degree",
       "[D3]",
       [] { return one_atom(leaf(P::ExplicitDegree{3})); },
       {{1, singles({1})}, {2, singles({1})}, {3, singles({1})}, {4, singles({3, 8})}, {5, singles({1})}}},
      {"degree range",
       "[D{2-3}]",
       [] {
         // Both ends count. Explicit degree leaves out implicit hydrogens, so the middle carbon of
         // ethanol has degree 2 and matches. Molecule 7 is not listed because its methyls have
         // degree 1 and its nitrogen 4.
         return one_atom(leaf(P::Range{
             {model::query::AtomRangeBounds::inclusive(2, 3, false, false),
              model::query::AtomRangeFunction::of(model::query::AtomRangeFunctionKind::ExplicitDegree)}}));
       },
       {{0, singles({1})},
        {1, singles({1, 2, 3, 4, 5, 6})},
        {2, singles({1})},
        {3, singles({1, 2, 3})},
        {4, singles({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {5, singles({1, 3})},
        {6, singles({0, 1, 2, 3, 4, 5})}}},
      {"total connections",
       "[X4]",
       [] { return one_atom(leaf(P::TotalDegree{4})); },
       {{0, singles({0, 1})},
        {2, singles({0})},
        {3, singles({1, 2, 3})},
        {5, singles({3})},
        {6, singles({0, 1, 2, 3, 4, 5})},
        {7, singles({0, 1, 2, 3, 4})}}},
      {"hydrogen count",
       "[CH3]",
       [] {
         return one_atom(all_of({aliphatic(6), leaf(P::HydrogenCount{3})}));
       },
       {{0, singles({0})}, {2, singles({0})}, {7, singles({0, 2, 3, 4})}}},
      {"primary amine",
       "[NX3;H2]",
       [] {
         // One carbon neighbour and two hydrogens make the total degree of 3. The charged nitrogen
         // of molecule 7 has four carbons and no hydrogen, and so fails both leaves.
         return one_atom(all_of({aliphatic(7), leaf(P::TotalDegree{3}), leaf(P::HydrogenCount{2})}));
       },
       {{3, singles({0})}, {5, singles({4})}}},
      {"negation",
       "[!#6;!#1]",
       [] {
         // Hydrogens are not atoms of their own in these targets, so excluding element 1 removes
         // nothing and every atom other than carbon is left.
         return one_atom(all_of({AtomQuery::not_(element(6)), AtomQuery::not_(element(1))}));
       },
       {{0, singles({2})},
        {1, singles({0})},
        {2, singles({2, 3})},
        {3, singles({0})},
        {5, singles({0, 2, 4})},
        {7, singles({1})}}},
      {"alternatives",
       "[N,O]",
       [] {
         // Charge is not asked about, so the N+ of molecule 7 and the O- of molecule 2 match too.
         // The element list case further down expects the same atoms.
         return one_atom(any_of({aliphatic(7), aliphatic(8)}));
       },
       {{0, singles({2})},
        {1, singles({0})},
        {2, singles({2, 3})},
        {3, singles({0})},
        {5, singles({0, 2, 4})},
        {7, singles({1})}}},
      {"element list",
       "[#7,#8]",
       [] { return one_atom(leaf(P::AtomicNumberIn{{7, 8}})); },
       {{0, singles({2})},
        {1, singles({0})},
        {2, singles({2, 3})},
        {3, singles({0})},
        {5, singles({0, 2, 4})},
        {7, singles({1})}}},
      {"halogens, in none of the molecules",
       "[F,Cl,Br,I]",
       [] { return one_atom(any_of({element(9), element(17), element(35), element(53)})); },
       {}},
      {"recursive: carbonyl carbon",
       "[$(C=O)]",
       [] {
         // A recursive leaf matches the root alone, atom 0 of the inner graph. The result is
         // therefore the carbon by itself, {1}, where the plain C=O query below gives {1, 2}.
         return one_atom(recursive(QueryBuilder()
                                       .atom(aliphatic(6))
                                       .atom(aliphatic(8))
                                       .bond(0, 1, order(BondOrder::Double))
                                       .build()));
       },
       {{2, singles({1})}, {5, singles({1})}}},
      {"recursive: acid oxygen",
       "[$(O-C=O)]",
       [] {
         // The root is the singly bonded oxygen, because it is added first. In molecule 5 that is
         // O0, while O2 serves only as the far end of the pattern.
         return one_atom(recursive(QueryBuilder()
                                       .atom(aliphatic(8))
                                       .atom(aliphatic(6))
                                       .atom(aliphatic(8))
                                       .bond(0, 1, order(BondOrder::Single))
                                       .bond(1, 2, order(BondOrder::Double))
                                       .build()));
       },
       {{2, singles({3})}, {5, singles({0})}}},
      {"recursive: nested",
       "[$(N-[$(C-C=O)])]",
       [] {
         // Roots at the carbon next to a carbonyl. In molecule 5 that is C3, bonded to C1, which
         // has the double bond to O2.
         QueryGraph inner = QueryBuilder()
                                .atom(aliphatic(6))
                                .atom(aliphatic(6))
                                .atom(aliphatic(8))
                                .bond(0, 1, order(BondOrder::Single))
                                .bond(1, 2, order(BondOrder::Double))
                                .build();
         // The inner graph is itself a leaf of this one, so its roots have to be known before this
         // graph can be decided. With C3 as the inner root, the nitrogen bonded to it is N4.
         return one_atom(recursive(QueryBuilder()
                                       .atom(aliphatic(7))
                                       .atom(recursive(std::move(inner)))
                                       .bond(0, 1, order(BondOrder::Single))
                                       .build()));
       },
       {{5, singles({4})}}},
      {"double bond",
       "C=O",
       [] {
         // Each expected row lists target atoms in query atom order, the carbon first, so {1, 2}
         // means C1 and O2.
         return QueryBuilder()
             .atom(aliphatic(6))
             .atom(aliphatic(8))
             .bond(0, 1, order(BondOrder::Double))
             .build();
       },
       {{2, {{1, 2}}}, {5, {{1, 2}}}}},
      {"single or double bond",
       "C-,=O",
       [] {
         // Either order will do, so both oxygens of an acid match from the same carbon. Phenol is
         // not listed, since its C-O carbon is aromatic and the query asks for an aliphatic one.
         return QueryBuilder()
             .atom(aliphatic(6))
             .atom(aliphatic(8))
             .bond(0, 1, BondQuery::or_({order(BondOrder::Single), order(BondOrder::Double)}))
             .build();
       },
       {{0, {{1, 2}}}, {2, {{1, 2}, {1, 3}}}, {5, {{1, 0}, {1, 2}}}}},
      {"bond order list",
       "[#6]-[#8]",
       [] {
         // The element test ignores aromaticity, which lets in phenol's ring carbon as {1, 0}. The
         // double bonds of molecules 2 and 5 stay out, so each of those has one match.
         return QueryBuilder()
             .atom(element(6))
             .atom(element(8))
             .bond(0, 1, bond_leaf(BondPredicate::OrderIn{{BondOrder::Single}}))
             .build();
       },
       {{0, {{1, 2}}}, {1, {{1, 0}}}, {2, {{1, 3}}}, {5, {{1, 0}}}}},
      {"any bond",
       "C~O",
       [] {
         return QueryBuilder()
             .atom(aliphatic(6))
             .atom(aliphatic(8))
             .bond(0, 1, bond_leaf(BondPredicate::Any{}))
             .build();
       },
       {{0, {{1, 2}}}, {2, {{1, 2}, {1, 3}}}, {5, {{1, 0}, {1, 2}}}}},
      {"ring bond",
       "[#6]@[#6]",
       [] {
         // Both ends ask for the same thing, so each bond could match in two directions. The two
         // cover one atom set and count once, written with the lower atom first. Naphthalene thus
         // has 11 rows, one for each ring bond.
         return QueryBuilder()
             .atom(element(6))
             .atom(element(6))
             .bond(0, 1, bond_leaf(BondPredicate::IsInRing{true}))
             .build();
       },
       {{1, {{1, 2}, {1, 6}, {2, 3}, {3, 4}, {4, 5}, {5, 6}}},
        {3, {{1, 2}, {1, 3}, {2, 3}}},
        {4, {{0, 1}, {0, 9}, {1, 2}, {2, 3}, {3, 4}, {3, 8}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}}},
        {6, {{0, 1}, {0, 5}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}}}},
      {"bond in two rings",
       "[#6]-,:;@{2}[#6]",
       [] {
         // Only the bond shared by both rings of naphthalene, between the fusion atoms 3 and 8,
         // lies in two rings. Every other ring bond here lies in one.
         return QueryBuilder()
             .atom(element(6))
             .atom(element(6))
             .bond(0, 1, bond_leaf(BondPredicate::NumRingBonds{2}))
             .build();
       },
       {{4, {{3, 8}}}}},
      {"disconnected pieces",
       "C.O",
       [] { return QueryBuilder().atom(aliphatic(6)).atom(aliphatic(8)).build(); },
       {{0, {{0, 2}, {1, 2}}}, {2, {{0, 2}, {0, 3}, {1, 2}, {1, 3}}}, {5, {{1, 0}, {1, 2}, {3, 0}, {3, 2}}}}},
  };
}

TEST(QueryTable, EveryQueryFindsExactlyItsExpectedMatches) {
  std::vector<std::unique_ptr<Target>> targets;
  for (const char* smiles : kMolecules) targets.push_back(target(smiles));
  for (const QueryCase& c : query_cases()) {
    const QueryGraph q = c.build();
    for (size_t m = 0; m < kMoleculeCount; ++m) {
      auto it = c.expected.find(m);
      // A molecule that is not listed is expected to have no match, so an unwanted match fails the
      // test as surely as a lost one. Both sides are sorted, which leaves the order of finding
      // open.
      const Mappings expected = it == c.expected.end() ? Mappings{} : sorted(it->second);
      EXPECT_EQ(sorted(mappings(*targets[m], q)), expected)
          << c.name << " (" << c.smarts << ") on " << kMolecules[m];
    }
  }
}

// The screen only skips targets the full search finds nothing in, and a
// compiled query with the screen gives what the plain search gives.
TEST(QueryTable, ScreenRejectsOnlyTargetsWithoutMatches) {
  std::vector<std::unique_ptr<Target>> targets;
  std::vector<screen::TargetScreen> screens;
  for (const char* smiles : kMolecules) {
    targets.push_back(target(smiles));
    screens.push_back(screen::TargetScreen::of(targets.back()->topology));
  }
  size_t rejected = 0;
  for (const QueryCase& c : query_cases()) {
    const CompiledQuery compiled = matcher::compute_matching_order(c.build());
    for (size_t m = 0; m < kMoleculeCount; ++m) {
      // Searched through a view to which this test attaches no screen, so the result can judge the
      // verdict of the screen.
      const Mappings plain = mappings(*targets[m], compiled.query);
      if (!screen::could_match(compiled.screen, screens[m])) {
        ++rejected;
        EXPECT_TRUE(plain.empty()) << c.name << " on " << kMolecules[m];
      }
      MatchTarget view = targets[m]->view();
      // The view keeps a pointer into screens. That is possible because the vector was filled
      // completely beforehand and no longer grows.
      view.screen = &screens[m];
      PreparedTarget facts;
      facts.assemble(view);
      auto screened = matcher::substruct_atom_maps_compiled(facts, compiled, {});
      ASSERT_TRUE(screened.has_value()) << screened.error().message();
      EXPECT_EQ(sorted(*screened), sorted(plain)) << c.name << " on " << kMolecules[m];
    }
  }
  // Keeps the test from passing with a screen that lets everything through. The halogen query on
  // ethanol is one combination that has to be rejected.
  EXPECT_GT(rejected, 0u);
}

// Atoms that may be one of several elements need a target atom of one of
// them each.
TEST(QueryTable, ScreenCountsAtomsThatMayBeOneOfSeveralElements) {
  // Used for both atoms of one case, which then needs two target atoms: CCN has only its nitrogen
  // and is rejected. NCO has two and passes, although they are not bonded to each other, because
  // passing the screen only means that a match is not ruled out.
  const AtomQuery n_or_o = any_of({aliphatic(7), aliphatic(8)});
  const struct {
    const char* smarts;
    QueryGraph query;
    const char* lacking;
    const char* holding;
  } cases[] = {
      {"[F,Cl,Br,I]", one_atom(any_of({element(9), element(17), element(35), element(53)})), "CCO", "CCCl"},
      {"[#9,#17]", one_atom(leaf(P::AtomicNumberIn{{9, 17}})), "CCO", "CCF"},
      {"[N,O]~[N,O]", QueryBuilder().atom(n_or_o).atom(n_or_o).bond(0, 1, bond_leaf(BondPredicate::Any{})).build(),
       "CCN", "NCO"},
      {"[C,N;X4]", one_atom(all_of({any_of({aliphatic(6), aliphatic(7)}), leaf(P::TotalDegree{4})})), "O",
       "[NH4+]"},
  };
  for (const auto& c : cases) {
    const screen::QueryScreen query = screen::QueryScreen::of(c.query);
    const auto lacking = target(c.lacking);
    const auto holding = target(c.holding);
    EXPECT_FALSE(screen::could_match(query, screen::TargetScreen::of(lacking->topology))) << c.smarts;
    EXPECT_TRUE(screen::could_match(query, screen::TargetScreen::of(holding->topology))) << c.smarts;
  }
}

// With recursion off a recursive leaf holds on the atoms handed over with
// it, so a target lacking the leaf's graph must still be searched.
TEST(QueryTable, ScreenKeepsHandedOverRecursiveSetsWhenRecursionIsOff) {
  model::query::RecursiveStructureQuery carbonyl;
  carbonyl.query_graph = std::make_unique<QueryGraph>(
      QueryBuilder().atom(aliphatic(6)).atom(aliphatic(8)).bond(0, 1, order(BondOrder::Double)).build());
  // The handed-over set names the middle carbon of ethanol, which has no double bond. The graph
  // and the set thus give different answers, and the result shows which of the two was used.
  carbonyl.atom_indices = {1};
  const CompiledQuery compiled =
      matcher::compute_matching_order(one_atom(leaf(P::RecursiveSmarts{std::move(carbonyl)})));
  const auto ethane_ol = target("CCO");
  const screen::TargetScreen screen = screen::TargetScreen::of(ethane_ol->topology);
  MatchTarget view = ethane_ol->view();
  view.screen = &screen;
  PreparedTarget facts;
  facts.assemble(view);
  for (const bool recursion : {true, false}) {
    SubstructMatchParams params;
    params.recursion_possible = recursion;
    auto found = matcher::substruct_atom_maps_compiled(facts, compiled, params);
    ASSERT_TRUE(found.has_value()) << found.error().message();
    // With recursion on, the C=O graph is searched for and nothing is found. With it off, atom 1
    // comes from the set, which works only if the screen did not reject ethanol for lacking a C=O
    // bond.
    EXPECT_EQ(*found, recursion ? Mappings{} : singles({1})) << "recursion " << recursion;
  }
}

// A query searched through the compiled form kept with it finds what the
// query itself finds, in the same order, under every limit; with a callback
// or rows out of bond order the graph itself is searched, so a callback is
// asked exactly as often.
TEST(QueryTable, TheKeptCompiledFormFindsWhatTheGraphFinds) {
  const SubstructMatchParams first = [] {
    SubstructMatchParams p;
    p.max_matches = 1;
    return p;
  }();
  // No limit, and matches over the same atoms are all kept, so lists and counts are compared at
  // their longest. The parameters above stop at the first match instead.
  const SubstructMatchParams all = [] {
    SubstructMatchParams p;
    p.max_matches = 0;
    p.uniquify = false;
    return p;
  }();
  std::vector<std::unique_ptr<Target>> targets;
  std::vector<screen::TargetScreen> screens;
  for (const char* smiles : kMolecules) {
    targets.push_back(target(smiles));
    screens.push_back(screen::TargetScreen::of(targets.back()->topology));
  }
  for (const QueryCase& c : query_cases()) {
    const QueryGraph q = c.build();
    const KeptQuery kept = KeptQuery::of(q);
    EXPECT_TRUE(kept.searches_as_given) << c.name;
    for (size_t m = 0; m < kMoleculeCount; ++m) {
      MatchTarget view = targets[m]->view();
      view.screen = &screens[m];
      PreparedTarget facts;
      facts.assemble(view);
      for (const SubstructMatchParams* params : {&first, &all}) {
        auto graph = matcher::substruct_matches_prepared(facts, q, *params);
        auto through_kept = matcher::substruct_matches_kept(facts, q, &kept, *params);
        ASSERT_TRUE(graph && through_kept) << c.name;
        // Compared without sorting, since the order of the matches has to agree too. Under a limit
        // of 1 a different order would return a different match.
        EXPECT_EQ(*through_kept, *graph) << c.name << " on " << kMolecules[m];
        auto count = matcher::substruct_count_kept(facts, q, &kept, *params);
        ASSERT_TRUE(count) << c.name;
        EXPECT_EQ(*count, graph->size()) << c.name << " on " << kMolecules[m];
      }
    }
  }

  // Rows listing a bond before an earlier one are walked as given.
  QueryGraph reordered =
      QueryBuilder().atom(element(6)).atom(element(6)).atom(element(8)).bond(0, 1).bond(1, 2).build();
  // Each entry is a neighbour atom and the bond leading to it. The row of atom 1 lists atom 2 by
  // bond 1 before atom 0 by bond 0, which reverses the order in which the bonds were added.
  reordered.adjacency = model::query::QueryAdjacency{{{1, 0}}, {{2, 1}, {0, 0}}, {{1, 1}}};
  EXPECT_FALSE(KeptQuery::of(reordered).searches_as_given);

  // A callback is asked as often whether the query keeps a compiled form or
  // not: the form's screen would spare it the targets without an oxygen.
  const QueryGraph carbonyl =
      QueryBuilder().atom(aliphatic(6)).atom(aliphatic(8)).bond(0, 1, order(BondOrder::Double)).build();
  const KeptQuery kept = KeptQuery::of(carbonyl);
  size_t calls[2] = {0, 0};
  for (size_t way = 0; way < 2; ++way) {
    SubstructMatchParams counted = first;
    // Captured by value in the callback below, so each way writes to its own counter. The array
    // outlives the searches that use it.
    size_t* n = &calls[way];
    counted.extra_atom_check = std::make_shared<const AtomCheck>(
        [n](const QueryGraph&, const model::query::QueryAtom&, const MatchTarget&, const model::Atom&) {
          ++*n;
          // Accepts every atom, so the callback counts the calls without changing what is found.
          return true;
        });
    for (size_t m = 0; m < kMoleculeCount; ++m) {
      MatchTarget view = targets[m]->view();
      view.screen = &screens[m];
      PreparedTarget facts;
      facts.assemble(view);
      // A null kept form makes the first way search the graph itself, and that way's count is what
      // the second is measured against.
      auto count = matcher::substruct_count_kept(facts, carbonyl, way == 0 ? nullptr : &kept, counted);
      ASSERT_TRUE(count) << count.error().message();
    }
  }
  // Without this, two counters that both stayed at 0 would pass as equal.
  EXPECT_GT(calls[0], 0u);
  EXPECT_EQ(calls[1], calls[0]);
}

// A compiled query registers its recursive leaves once; a copy of it, which
// cannot use leaves found in the original's records, searches as the
// original did after the original is gone.
TEST(QueryTable, ACopiedCompiledQueryFindsWhatTheOriginalFound) {
  SubstructMatchParams all;
  all.max_matches = 0;
  SubstructMatchParams first;
  first.max_matches = 1;
  std::vector<std::unique_ptr<Target>> targets;
  for (const char* smiles : kMolecules) targets.push_back(target(smiles));
  for (const QueryCase& c : query_cases()) {
    // The prefix has nine letters, as many as are cut from the name. A shorter name such as
    // "degree" is compared whole and skipped.
    if (std::string_view(c.name).substr(0, 9) != "recursive") continue;
    // Held by pointer so that it can be destroyed before the copy is first searched. A copy that
    // still relied on the original's records would then be reading freed memory.
    auto original = std::make_unique<CompiledQuery>(matcher::compute_matching_order(c.build()));
    const CompiledQuery copy = *original;
    original.reset();
    for (size_t m = 0; m < kMoleculeCount; ++m) {
      PreparedTarget facts;
      facts.assemble(targets[m]->view());
      auto maps = matcher::substruct_atom_maps_compiled(facts, copy, all);
      auto count = matcher::substruct_count_compiled(facts, copy, first);
      ASSERT_TRUE(maps && count) << c.name;
      const auto expected = c.expected.find(m);
      EXPECT_EQ(sorted(*maps), expected == c.expected.end() ? Mappings{} : sorted(expected->second))
          << c.name << " on " << kMolecules[m];
      // The count stops at the limit of 1, so however many maps the unlimited search returned, it
      // can only be 0 or 1.
      EXPECT_EQ(*count, maps->empty() ? 0u : 1u) << c.name << " on " << kMolecules[m];
    }
  }
}

// A recursive graph naming a root it lacks, or naming it by text, reports
// on every search what registering its leaf reports, whether the compiled
// form registered the leaf once or the search of the graph registers it.
TEST(QueryTable, UnusableRecursiveRootsReportOnEverySearch) {
  // Built without copies, which would drop the graph's properties.
  const auto with_root = [](model::properties::PropertyValue root) {
    QueryGraph carbonyl =
        QueryBuilder().atom(aliphatic(6)).atom(aliphatic(8)).bond(0, 1, order(BondOrder::Double)).build();
    EXPECT_TRUE(carbonyl.props.insert("_queryRootAtom", std::move(root)));
    // Filled by push_back with moved elements, because a braced list would copy its elements and
    // the root property set above would be lost.
    AtomQuery::Children both;
    both.push_back(aliphatic(6));
    both.push_back(recursive(std::move(carbonyl)));
    return matcher::compute_matching_order(QueryBuilder().atom(AtomQuery::and_(std::move(both))).build());
  };
  const auto acid = target("CC(=O)O");
  PreparedTarget facts;
  facts.assemble(acid->view());
  SubstructMatchParams first;
  first.max_matches = 1;
  // The inner graph has two atoms, 0 and 1, so a root of 5 names none of them.
  const CompiledQuery missing = with_root(model::properties::PropertyValue::from_int(5));
  for (const bool compiled : {false, true}) {
    ::testing::internal::CaptureStderr();
    // Two rounds on the same objects, so that a warning given only at the first search, or only
    // when compiling, would show. Each round adds one line to the captured text and still succeeds
    // with a count of 0.
    for (int round = 0; round < 2; ++round) {
      auto count = compiled ? matcher::substruct_count_compiled(facts, missing, first)
                            : matcher::substruct_count_prepared(facts, missing.query, first);
      ASSERT_TRUE(count) << count.error().message();
      EXPECT_EQ(*count, 0u);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "no match found for queryRootAtom\nno match found for queryRootAtom\n")
        << "compiled " << compiled;
  }
  // A root given as text is an error and not a warning: the search fails, and both ways have to
  // fail with the same message.
  const CompiledQuery text = with_root(model::properties::PropertyValue::from_str("x"));
  const auto graph_error = matcher::substruct_count_prepared(facts, text.query, first);
  const auto kept_error = matcher::substruct_count_compiled(facts, text, first);
  ASSERT_FALSE(graph_error.has_value());
  ASSERT_FALSE(kept_error.has_value());
  EXPECT_EQ(kept_error.error().message(), graph_error.error().message());
}

// Every match of the query by the general search: recursive roots all found
// before it starts, query atoms taken by index.
Mappings general_mappings(const Target& t, const QueryGraph& q, const SubstructMatchParams& params) {
  PreparedTarget facts;
  facts.assemble(t.view());
  // Has to be filled from the predicates of all query atoms before the mappings are collected,
  // since that search is given the table to look recursive roots up in.
  RecursiveMatchTable table;
  for (const auto& atom : q.atoms) {
    auto r = matcher::init_recursive_queries(facts, atom.predicate, params, table);
    if (!r) ADD_FAILURE() << r.error().message();
  }
  auto found = matcher::collect_atom_mappings(facts, q, params, &table, nullptr);
  if (!found) {
    ADD_FAILURE() << found.error().message();
    return {};
  }
  return std::move(*found);
}

// Recursive roots decided only where a search asks, and counts searched
// from the query atom with fewest candidates, give what the general search
// gives: the same match lists, and the same counts under every limit.
TEST(QueryTable, OnDemandRootsAndRarestFirstCountsAgreeWithTheGeneralSearch) {
  std::vector<std::string> smiles(std::begin(kMolecules), std::end(kMolecules));
  for (const char* more :
       {"OC(=O)C(N)Cc1ccc(O)cc1", "c1ccc2cc3ccccc3cc2c1", "CC(=O)NC1CCN(CC1)C(=O)O", "O=C1NC(=O)c2ccccc12"})
    smiles.push_back(more);
  struct Limits {
    uint64_t max_matches;
    bool uniquify;
  };
  // For the ring bond query on cyclopropane these give 6 matches with both directions kept, 3 with
  // one for each atom set, then 1 and 2 under the limits, and 3 when the limit cuts the 6 short.
  const Limits limits[] = {{0, false}, {0, true}, {1, true}, {2, true}, {3, false}};
  for (const std::string& s : smiles) {
    const auto t = target(s);
    const screen::TargetScreen screen = screen::TargetScreen::of(t->topology);
    MatchTarget view = t->view();
    view.screen = &screen;
    PreparedTarget facts;
    // Assembled once for each molecule and used for every query and limit, so one search must not
    // leave anything in the facts that changes the result of the next.
    facts.assemble(view);
    for (const QueryCase& c : query_cases()) {
      const CompiledQuery compiled = matcher::compute_matching_order(c.build());
      for (const Limits& l : limits) {
        SubstructMatchParams params;
        params.max_matches = l.max_matches;
        params.uniquify = l.uniquify;
        // Computed anew for each limit, because the limits change which matches are kept as well
        // as how many. The added molecules have no expected matches written by hand, so this
        // search is the only reference for them.
        const Mappings general = general_mappings(*t, compiled.query, params);
        // An unsorted comparison, so the order has to agree as well. The count below may start
        // from a different query atom and is compared by number only.
        EXPECT_EQ(mappings(*t, compiled.query, params), general) << c.name << " on " << s;
        auto count = matcher::substruct_count_compiled(facts, compiled, params);
        ASSERT_TRUE(count.has_value()) << count.error().message();
        EXPECT_EQ(*count, general.size()) << c.name << " on " << s << " limit " << l.max_matches;
      }
    }
  }
}

}  // namespace
}  // namespace brevantis::search::testing
