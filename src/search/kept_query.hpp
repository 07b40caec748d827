#pragma once

// The compiled form of a query graph that no longer changes, made once and
// kept by whoever holds the graph (the Python query object holds one), so
// that a query asked of many targets is compiled, screened and checked for
// unsupported leaves on its first search instead of on every call.

#include "model/query/query_graph.hpp"
#include "search/compiled_query.hpp"

namespace brevantis::search {

struct KeptQuery {
  CompiledQuery compiled;
  // Whether a search of `compiled` takes each atom's bonds in the order the
  // graph's own rows give them, so that both find the same matches in the
  // same order.
  bool searches_as_given = false;

  static KeptQuery of(const model::query::QueryGraph& query);
};

}  // namespace brevantis::search
