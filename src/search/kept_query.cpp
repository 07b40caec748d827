/*
 * Compiles a clone, so the caller's graph stays untouched, then compares the compiled adjacency
 * rows with the caller's own.
 */
#include "search/kept_query.hpp"

namespace brevantis::search {

KeptQuery KeptQuery::of(const model::query::QueryGraph& query) {
  KeptQuery kept;
  kept.compiled = matcher::compute_matching_order(model::query::QueryGraph::clone_graph(query, false));
  kept.searches_as_given = kept.compiled.adjacency.rows == query.adjacency;
  return kept;
}

}  // namespace brevantis::search
