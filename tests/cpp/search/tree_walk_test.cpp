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
AtomQuery holding_leaf() { return element(1); }
AtomQuery failing_leaf() { return element(0); }
AtomQuery leaf_with_error() { return element(2); }

AtomQuery under_nots(AtomQuery tree, int levels) {
  for (int i = 0; i < levels; ++i) tree = AtomQuery::not_(std::move(tree));
  return tree;
}

// The verdict ("true", "false" or "error") and the leaves asked.
template <class Evaluate>
std::string verdict_and_leaves_asked(const AtomQuery& tree, Evaluate evaluate) {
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
      holding_leaf(),
      AtomQuery::and_({}),
      AtomQuery::or_({}),
      AtomQuery::xor_({}),
      all_of({holding_leaf(), failing_leaf(), leaf_with_error()}),
      all_of({holding_leaf(), leaf_with_error(), failing_leaf()}),
      any_of({failing_leaf(), holding_leaf(), leaf_with_error()}),
      any_of({failing_leaf(), leaf_with_error(), holding_leaf()}),
      AtomQuery::xor_({holding_leaf(), failing_leaf(), failing_leaf()}),
      AtomQuery::xor_({holding_leaf(), holding_leaf(), leaf_with_error()}),
      AtomQuery::xor_({failing_leaf(), failing_leaf(), failing_leaf()}),
      AtomQuery::not_(all_of({holding_leaf(), any_of({failing_leaf(), holding_leaf()})})),
      all_of({any_of({failing_leaf(), all_of({holding_leaf(), AtomQuery::not_(failing_leaf())})}),
              AtomQuery::xor_({failing_leaf(), holding_leaf()})}),
      // Deeper than the recursion goes: the rest is walked.
      under_nots(all_of({holding_leaf(), under_nots(any_of({failing_leaf(), holding_leaf()}), 9)}), 7),
      under_nots(any_of({failing_leaf(), leaf_with_error()}), 12),
  };
  for (size_t i = 0; i < trees.size(); ++i) {
    const std::string general = verdict_and_leaves_asked(
        trees[i], [](const AtomQuery& t, auto& f) { return model::query::evaluate(t, f); });
    const std::string shallow = verdict_and_leaves_asked(
        trees[i], [](const AtomQuery& t, auto& f) { return query_behavior::detail::evaluate_tree(t, f); });
    EXPECT_EQ(shallow, general) << i;
  }
}

}  // namespace
}  // namespace brevantis::search::testing
