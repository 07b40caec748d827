#pragma once

// The recursive leaves of a query's atoms as a search registers them before
// it decides any root, and the leaves whose graphs alone decide a one-atom
// query. A compiled query makes them once, so that each of its searches
// registers nothing and allocates nothing for them.

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "model/query/query_graph.hpp"
#include "search/match_types.hpp"
#include "search/screen.hpp"
#include "search/search_errors.hpp"

namespace brevantis::search::matcher {

struct RecursiveLeaf {
  RecursiveMatchTable::Key key;
  const model::query::QueryGraph* graph = nullptr;
  // Past the graph's atoms when no atom can be a root.
  uint32_t root = 0;
  // Whether registering it reports that the graph names no usable root.
  bool warns = false;
};

// Registers the recursive leaves of `tree` (nested ones first) that `leaves`
// lacks, in order; the first leaf whose root cannot be read fails, after
// the ones before it are registered.
std::expected<void, MatchError> register_recursive_leaves(const model::query::AtomQuery& tree,
                                                          std::vector<RecursiveLeaf>& leaves);

// The line a search writes for each leaf registered with `warns` set.
void report_unusable_root();

// One leaf of a one-atom query that occurs exactly where one of its leaves'
// graphs occurs, with the screen of that graph.
struct LoneLeaf {
  RecursiveMatchTable::Key key;
  const screen::QueryScreen* screen = nullptr;
};

// Whether `query` is one atom whose explicit predicate is a recursive leaf,
// or an Or of recursive leaves, and nothing more; fills `out` with its
// leaves, in order, and their graphs' screens from `screen`, the query's
// screen. Whether the search may decide it so depends on its options too.
bool lone_recursive_leaves(const model::query::QueryGraph& query, const screen::QueryScreen& screen,
                           std::vector<LoneLeaf>& out);

// Both, made for one query graph and valid only with that graph: a copy
// starts empty, since its leaves would name the original's records.
class RecursiveLeafRegistry {
 public:
  RecursiveLeafRegistry() = default;
  RecursiveLeafRegistry(const RecursiveLeafRegistry&) {}
  RecursiveLeafRegistry& operator=(const RecursiveLeafRegistry&) {
    *this = RecursiveLeafRegistry();
    return *this;
  }
  RecursiveLeafRegistry(RecursiveLeafRegistry&& other) noexcept { take(other); }
  RecursiveLeafRegistry& operator=(RecursiveLeafRegistry&& other) noexcept {
    if (this != &other) take(other);
    return *this;
  }

  // `screen` is the query's own screen, kept beside it.
  static RecursiveLeafRegistry of(const model::query::QueryGraph& query, const screen::QueryScreen& screen);

  // Whether this was made for `query` itself. The graph's atom records stay
  // where they are while the graph is moved, and the leaves live in them.
  bool made_for(const model::query::QueryGraph& query) const {
    return atoms_ != nullptr && atoms_ == query.atoms.data();
  }

  // The leaves registered before `failure`, if any.
  std::vector<RecursiveLeaf> leaves;
  std::optional<MatchError> failure;
  bool lone = false;
  std::vector<LoneLeaf> lone_leaves;

 private:
  void take(RecursiveLeafRegistry& other) {
    leaves = std::move(other.leaves);
    failure = std::move(other.failure);
    lone = other.lone;
    lone_leaves = std::move(other.lone_leaves);
    atoms_ = other.atoms_;
    other.atoms_ = nullptr;
  }

  const model::query::QueryAtom* atoms_ = nullptr;
};

}  // namespace brevantis::search::matcher
