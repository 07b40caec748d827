#pragma once

// Explicit valence and the aromatic-atom test over the rows of a query
// graph, as writers of query text perceive its carrier. Limits are never
// checked: a query may describe atoms no molecule would accept.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <vector>

#include "model/query/query_graph.hpp"
#include "valence/valence.hpp"

namespace brevantis::valence {

// The concrete rows of a query, built once so that per-atom questions do
// not rebuild them. A row without an element keeps its bare atomic number.
class QueryValenceRows {
 public:
  static std::expected<QueryValenceRows, ValenceError> from_graph(const model::query::QueryGraph& graph);
  TopologyRef view() const { return TopologyRef(atoms_, bonds_, adjacency_); }

 private:
  QueryValenceRows(std::vector<model::Atom> atoms, std::vector<model::Bond> bonds, model::Adjacency adjacency)
      : atoms_(std::move(atoms)), bonds_(std::move(bonds)), adjacency_(std::move(adjacency)) {}
  std::vector<model::Atom> atoms_;
  std::vector<model::Bond> bonds_;
  model::Adjacency adjacency_;
};

std::expected<int32_t, ValenceError> query_explicit_valence(const QueryValenceRows& rows, size_t atom);
std::expected<bool, ValenceError> query_is_aromatic_atom(const QueryValenceRows& rows, size_t atom);

// One-off forms that build the rows for a single question.
std::expected<int32_t, ValenceError> query_explicit_valence(const model::query::QueryGraph& graph,
                                                            size_t atom);
std::expected<bool, ValenceError> query_is_aromatic_atom(const model::query::QueryGraph& graph, size_t atom);

}  // namespace brevantis::valence
