// Atom predicates compiled to branch programs against the walk of their
// trees: the same verdict, and the same error, on every atom.

#include <gtest/gtest.h>

#include "search/atom_programs.hpp"
#include "search/query_behavior.hpp"
#include "search_fixtures.hpp"

namespace brevantis::search::testing {
namespace {

using P = AtomPredicate;

AtomQuery negated(AtomQuery q) { return AtomQuery::not_(std::move(q)); }

std::string outcome(const std::expected<bool, MatchError>& r) {
  return r ? (*r ? "holds" : "fails") : r.error().message();
}

TEST(PredicatePrograms, DecideAsTheTreeWalkDoes) {
  const AtomQuery trees[] = {
      aromatic(6),
      all_of({element(7), leaf(P::InRing{})}),
      any_of({aliphatic(8), all_of({element(7), negated(leaf(P::FormalCharge{0}))})}),
      negated(any_of({element(6), element(1)})),
      all_of({negated(all_of({aromatic(6), leaf(P::TotalDegree{3})})), any_of({leaf(P::InRing{}), element(8)})}),
      all_of({}),
      any_of({}),
      negated(negated(all_of({element(6), any_of({leaf(P::HydrogenCount{3}), leaf(P::HydrogenCount{2})})}))),
  };
  QueryBuilder builder;
  for (const AtomQuery& tree : trees) builder.atom(tree);
  const QueryGraph query = builder.build();
  const AtomPrograms programs = AtomPrograms::of(query);
  auto t = target("OC(=O)c1ccncc1C[N+](C)(C)C.[Cl-]");
  PreparedTarget facts;
  facts.assemble(t->view());
  // Without ring facts a ring leaf fails with an error, which the program
  // must raise exactly where the walk does.
  PreparedTarget no_rings;
  no_rings.assemble(MatchTarget::of(t->topology, nullptr, &t->valences));
  for (size_t q = 0; q < query.atoms.size(); ++q) {
    const int32_t entry = programs.entry(q, query.atoms.size());
    ASSERT_NE(entry, kWalksTree) << q;
    for (const PreparedTarget* f : {&facts, &no_rings})
      for (size_t a = 0; a < t->topology.atom_count(); ++a)
        EXPECT_EQ(outcome(query_behavior::atom_program_matches(programs.steps(), entry, a, *f, false, nullptr)),
                  outcome(query_behavior::atom_predicate_matches(query.atoms[q].predicate, a, *f, false, nullptr)))
            << q << " at " << a;
  }
}

TEST(PredicatePrograms, XorAndCopiesKeepTheWalk) {
  const QueryGraph query =
      QueryBuilder().atom(AtomQuery::xor_({element(6), aromatic(6)})).atom(element(8)).bond(0, 1).build();
  const AtomPrograms programs = AtomPrograms::of(query);
  EXPECT_EQ(programs.entry(0, 2), kWalksTree);
  EXPECT_NE(programs.entry(1, 2), kWalksTree);
  // A copy does not point into the leaves of the copied query.
  const AtomPrograms copy = programs;
  EXPECT_EQ(copy.entry(1, 2), kWalksTree);
}

}  // namespace
}  // namespace brevantis::search::testing
