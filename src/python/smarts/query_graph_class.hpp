#pragma once

// The Python classes of query graphs and of snapshots of their atoms, for
// every binding file that takes or returns one.

#include <atomic>
#include <cstdint>

#include "model/query/query_graph.hpp"
#include "python/binding/binding.hpp"
#include "smarts/parse.hpp"
#include "smarts/write.hpp"

namespace brevantis::search {
struct KeptQuery;
}  // namespace brevantis::search

namespace brevantis::py {

// A query object keeps the compiled form of its graph beside it, made on
// its first search and shared by every later one (see search/kept_query.hpp).
// Python code cannot change a query object's graph, so the form never goes
// stale; each new object starts without one.
template <>
struct NativeObject<model::query::QueryGraph, Layout::Plain> : ObjectHead {
  model::query::QueryGraph value;
  std::atomic<const ::brevantis::search::KeptQuery*> kept;
};

// A copy of what identifies one query atom, handed to Python callbacks.
struct QueryAtomView {
  uint64_t id = 0;
  uint8_t atomic_number = 0;
};

BV_PY_CLASS(model::query::QueryGraph, "QueryGraph", Plain);
template <>
PyObject* wrap<model::query::QueryGraph>(model::query::QueryGraph value);
template <>
void dealloc_native<model::query::QueryGraph>(PyObject* o);

// The compiled form kept with query object `o`, made now if it has none.
const ::brevantis::search::KeptQuery& kept_query_of(PyObject* o);
BV_PY_CLASS(QueryAtomView, "QueryAtom", Plain);
BV_PY_CLASS(::brevantis::smarts::SmartsParseParams, "SmartsParseParams", WithDict);
BV_PY_CLASS(::brevantis::smarts::SmartsWriteParams, "SmartsWriteParams", WithDict);

}  // namespace brevantis::py
