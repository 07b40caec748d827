// Predicate trees decided by recursion against the general walk they stand
// in for: the same verdict, the same error, and the same leaves asked in the
// same order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/tree_walk.hpp"
#include "search_fixtures.hpp"

namespace brevantis::search::testing {
namespace {

using P = AtomPredicate;

// Leaves by atomic number: 1 holds, 0 fails, 2 is an error.
AtomQuery yes() { return element(1); }
AtomQuery no() { return element(0); }
AtomQuery error() { return element(2); }

AtomQuery nested_not(AtomQuery tree, int levels) {
  for (int i = 0; i < levels; ++i) tree = AtomQuery::not_(std::move(tree));
  return tree;
}

// The verdict ("true", "false" or "error") and the leaves asked.
template <class Evaluate>
std::string trace(const AtomQuery& tree, Evaluate evaluate) {
  std::string asked;
  auto leaf_holds = [&](const AtomPredicate& p) -> std::expected<bool, MatchError> {
    const uint8_t n = std::get<P::AtomicNumber>(p.leaf).value;
    asked += static_cast<char>('0' + n);
    if (n == 2) return std::unexpected(MatchError::Interrupted{});
    return n == 1;
  };
  auto r = evaluate(tree, leaf_holds);
  return (r ? (*r ? "true " : "false ") : "error ") + asked;
}

TEST(Shortcuts, ShallowTreesEvaluateAsTheGeneralWalkDoes) {
  const std::vector<AtomQuery> trees = {
      yes(),
      AtomQuery::and_({}),
      AtomQuery::or_({}),
      AtomQuery::xor_({}),
      all_of({yes(), no(), error()}),
      all_of({yes(), error(), no()}),
      any_of({no(), yes(), error()}),
      any_of({no(), error(), yes()}),
      AtomQuery::xor_({yes(), no(), no()}),
      AtomQuery::xor_({yes(), yes(), error()}),
      AtomQuery::xor_({no(), no(), no()}),
      AtomQuery::not_(all_of({yes(), any_of({no(), yes()})})),
      all_of({any_of({no(), all_of({yes(), AtomQuery::not_(no())})}), AtomQuery::xor_({no(), yes()})}),
      // Deeper than the recursion goes: the rest is walked.
      nested_not(all_of({yes(), nested_not(any_of({no(), yes()}), 9)}), 7),
      nested_not(any_of({no(), error()}), 12),
  };
  for (size_t i = 0; i < trees.size(); ++i) {
    const std::string general =
        trace(trees[i], [](const AtomQuery& t, auto& f) { return model::query::evaluate(t, f); });
    const std::string shallow =
        trace(trees[i], [](const AtomQuery& t, auto& f) { return query_behavior::detail::evaluate_tree(t, f); });
    EXPECT_EQ(shallow, general) << i;
  }
}

}  // namespace
}  // namespace brevantis::search::testing
