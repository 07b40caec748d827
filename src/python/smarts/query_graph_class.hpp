#pragma once

// The Python classes of query graphs and of snapshots of their atoms, for
// every binding file that takes or returns one.

#include <cstdint>

#include "model/query/query_graph.hpp"
#include "python/binding/binding.hpp"
#include "smarts/parse.hpp"
#include "smarts/write.hpp"

namespace brevantis::py {

// A copy of what identifies one query atom, handed to Python callbacks.
struct QueryAtomView {
  uint64_t id = 0;
  uint8_t atomic_number = 0;
};

BV_PY_CLASS(model::query::QueryGraph, "QueryGraph", Plain);
BV_PY_CLASS(QueryAtomView, "QueryAtom", Plain);
BV_PY_CLASS(::brevantis::smarts::SmartsParseParams, "SmartsParseParams", WithDict);
BV_PY_CLASS(::brevantis::smarts::SmartsWriteParams, "SmartsWriteParams", WithDict);

}  // namespace brevantis::py
