#pragma once

// The Python class of query graphs, for every binding file that takes or
// returns one.

#include "model/query/query_graph.hpp"
#include "python/binding.hpp"

namespace brevantis::py {

BV_PY_CLASS(model::query::QueryGraph, "QueryGraph", Plain);

}  // namespace brevantis::py
