// Rooted searches sharing one state across queries and atoms of a target
// against the general search pinned at each atom.

#include <gtest/gtest.h>

#include "search/recursive_roots.hpp"
#include "search/rooted_rows.hpp"
#include "search_fixtures.hpp"
#include "smarts/parse.hpp"

namespace brevantis::search::testing {
namespace {

CompiledQuery compiled(const char* smarts) {
  auto parsed = smarts::from_smarts(smarts);
  EXPECT_TRUE(parsed) << smarts;
  return matcher::compute_matching_order(parsed ? std::move(*parsed) : QueryGraph{});
}

// Every (query, root, atom) of the targets, asked in that order of one search
// per target, answers as a general search pinned there; the walk takes the
// connected queries, the general search the others.
TEST(RootedSearch, EveryRootAnswersAsThePinnedGeneralSearch) {
  struct Row {
    const char* smarts;
    uint32_t root;
    bool walkable;
  };
  const Row rows[] = {
      {"[CH2X4]([N,O,P,S,F,Cl,Br,I])[A;!#1]", 0, true},
      {"[c](:a)(:a)-[C,N]", 0, true},
      {"C(C)(C)C", 1, true},          // the root is a branch: the walk backtracks
      {"C1CCCCC1", 2, true},          // a ring closure checks a bond between images
      {"[#6]~[#6]~[#6]~[#8]", 3, true},
      {"O=C(C)[A;!#1]", 0, true},     // order-only bonds
      // Separately parsed leaves may share a key: each query keeps its own
      // root table.
      {"[OX1;-;$([OX1;-][#7])]", 0, true},
      {"[OX1;-;$([OX1;-][#16])]", 0, true},
      {"[O;$(O=C)]C=C", 0, true},
      {"[N+0](a)(a)a", 0, true},
      {"C.O", 0, false},
      {"C~*", 1, true},
  };
  const char* targets[] = {"CC(C)(C)CCO",
                           "C1CCCCC1CN",
                           "O=[N+]([O-])c1ccc(C(=O)OC)cc1",
                           "OC(=O)C=CC(C)=O",
                           "O=[N+]([O-])c1ccc(S(=O)(=O)[O-])cc1",
                           "c1ccc2[nH]ccc2c1N(C)C",
                           "[Na+].[O-]C(=O)CCl"};
  std::vector<CompiledQuery> queries;
  for (const Row& row : rows) queries.push_back(compiled(row.smarts));
  const SubstructMatchParams params;
  for (const char* smiles : targets) {
    auto t = target(smiles);
    PreparedTarget facts;
    ASSERT_TRUE(target::prepare_target(t->view(), t->rings, &t->valences, facts)) << smiles;
    matcher::RootedSearch search(facts, params);
    SubstructMatchParams root_params = params;
    root_params.uniquify = false;
    root_params.max_matches = 1;
    size_t hits = 0;
    for (size_t i = 0; i < std::size(rows); ++i) {
      const matcher::RootedQuery rooted = matcher::RootedQuery::of(queries[i], rows[i].root);
      EXPECT_EQ(rooted.walkable, rows[i].walkable) << rows[i].smarts;
      RecursiveMatchTable table;
      const auto& first = queries[i].query.atoms[0].predicate;
      ASSERT_TRUE(matcher::init_recursive_queries(facts, first, root_params, table));
      for (uint32_t a = 0; a < t->topology.atom_count(); ++a) {
        auto general = matcher::root_occurs_at(facts, queries[i].query, root_params, &table, rows[i].root, a);
        auto found = search.occurs_at(rooted, a);
        ASSERT_TRUE(general && found) << rows[i].smarts << " on " << smiles;
        EXPECT_EQ(*found, *general) << rows[i].smarts << " on " << smiles << " at " << a;
        hits += *found ? 1 : 0;
      }
    }
    EXPECT_GT(hits, 0u) << smiles;
  }
}

// With stereo asked for, the walk's assumptions fail and the general search
// decides: a tetrahedral query atom holds only at a centre of its parity.
TEST(RootedSearch, StereoParametersTakeTheGeneralSearch) {
  const CompiledQuery query = compiled("[C@](F)(Cl)(Br)I");
  auto t = target("F[C@](Cl)(Br)I.F[C@@](Cl)(Br)I");
  PreparedTarget facts;
  ASSERT_TRUE(target::prepare_target(t->view(), t->rings, &t->valences, facts));
  SubstructMatchParams chiral;
  chiral.use_chirality = true;
  matcher::RootedSearch search(facts, chiral);
  const matcher::RootedQuery rooted = matcher::RootedQuery::of(query, 0);
  SubstructMatchParams root_params = chiral;
  root_params.uniquify = false;
  root_params.max_matches = 1;
  size_t hits = 0;
  for (uint32_t a = 0; a < t->topology.atom_count(); ++a) {
    auto general = matcher::root_occurs_at(facts, query.query, root_params, nullptr, 0, a);
    auto found = search.occurs_at(rooted, a);
    ASSERT_TRUE(general && found);
    EXPECT_EQ(*found, *general) << a;
    hits += *found ? 1 : 0;
  }
  EXPECT_EQ(hits, 1u);
}

}  // namespace
}  // namespace brevantis::search::testing
