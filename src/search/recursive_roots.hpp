#pragma once

// Recursive-query roots decided on demand: a search that asks whether a
// target atom is a root of a `$(...)` graph has that one atom searched, and
// the answer is kept for the rest of the search. A yes/no search thus stops
// at its first hit without having searched every atom's recursive graphs
// first, while every atom it does ask about gets the answer the complete
// root set would give.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "model/query/query_graph.hpp"
#include "search/match_types.hpp"
#include "search/recursive_leaves.hpp"
#include "search/screen.hpp"
#include "search/search_errors.hpp"
#include "search/target.hpp"

namespace brevantis::search::matcher {

// Whether query atom `root` of `query` starts a mapping at target atom `t`
// (the search stops at its first mapping).
std::expected<bool, MatchError> root_occurs_at(const PreparedTarget& facts,
                                               const model::query::QueryGraph& query,
                                               const SubstructMatchParams& params,
                                               const RecursiveMatchTable* table, uint32_t root, uint32_t t);

class LazyRecursiveRoots {
 public:
  // `params` are those of the search; the root searches derive theirs.
  LazyRecursiveRoots(const PreparedTarget& facts, const SubstructMatchParams& params,
                     const RecursiveMatchTable& table);

  // Registers every recursive leaf of `tree` (nested ones too), checking
  // each graph's root position as the eager set-up does.
  std::expected<void, MatchError> add_leaves(const model::query::AtomQuery& tree);
  // Takes the leaves a compiled query registered once, in place of
  // registering them here; reports what registering them would.
  std::expected<void, MatchError> use_registry(const RecursiveLeafRegistry& kept);

  // Whether a registered leaf has a root anywhere in the target: one search
  // of its graph, stopping at the first mapping. `prefilter` is the graph's
  // element screen, or null.
  std::expected<bool, MatchError> has_any_root(RecursiveMatchTable::Key key,
                                               const screen::QueryScreen* prefilter) const;

  // The answer for a registered leaf; `registered` is cleared for others.
  std::expected<bool, MatchError> holds(RecursiveMatchTable::Key key, uint32_t atom, bool& registered) const;

 private:
  enum : uint8_t { kUnknown = 0, kRoot = 1, kNotRoot = 2 };
  std::span<const RecursiveLeaf> leaves() const;
  const RecursiveLeaf* find(RecursiveMatchTable::Key key, size_t& position) const;

  const PreparedTarget& facts_;
  SubstructMatchParams derived_;
  const RecursiveMatchTable& table_;
  const RecursiveLeafRegistry* kept_ = nullptr;
  std::vector<RecursiveLeaf> own_;
  // Per leaf (in registration order), one answer per target atom; made on
  // the first question.
  mutable std::vector<uint8_t> answers_;
};

}  // namespace brevantis::search::matcher
