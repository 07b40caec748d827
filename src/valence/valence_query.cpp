/*
 * Answers valence and aromaticity questions about a query graph by first turning it into plain
 * atoms, bonds and an adjacency. The ordinary molecule routines then run on a view of those rows.
 * The overloads taking a graph build the rows on each call and delegate to the ones taking rows.
 */
#include "valence/valence_query.hpp"

#include "diagnostics/try.hpp"

namespace brevantis::valence {

std::expected<QueryValenceRows, ValenceError> QueryValenceRows::from_graph(
    const model::query::QueryGraph& graph) {
  std::vector<model::Atom> atoms;
  atoms.reserve(graph.atoms.size());
  for (const model::query::QueryAtom& row : graph.atoms) {
    atoms.push_back(model::Atom{row.properties, row.id, row.identity.atomic_number()});
  }
  std::vector<model::Bond> bonds;
  bonds.reserve(graph.bonds.size());
  // Keeps the plain bond in graph order; the rest of the query row is left behind.
  for (const model::query::QueryBond& row : graph.bonds) bonds.push_back(row.bond);
  auto adjacency = model::Adjacency::build(atoms.size(), bonds);
  if (!adjacency) {
    // The general mismatch stands unless the build reports an endpoint out of range, whose bond,
    // atom and count are then carried over.
    model::TopologyError source = model::TopologyError::AdjacencyMismatch{};
    if (const auto* range = adjacency.error().get<model::AdjacencyError::BondAtomOutOfRange>()) {
      source = model::TopologyError::BondEndpointOutOfRange{range->bond, range->endpoint, range->atom,
                                                            range->atom_count};
    }
    return std::unexpected(ValenceError::InvalidTopology{std::move(source)});
  }
  // Moving waits until here because the adjacency build reads both the atom count and the bonds.
  return QueryValenceRows(std::move(atoms), std::move(bonds), std::move(*adjacency));
}

std::expected<int32_t, ValenceError> query_explicit_valence(const QueryValenceRows& rows, size_t atom) {
  return calc_explicit_valence(rows.view(), atom, false, false);
}

std::expected<bool, ValenceError> query_is_aromatic_atom(const QueryValenceRows& rows, size_t atom) {
  return is_aromatic_atom(rows.view(), atom);
}

std::expected<int32_t, ValenceError> query_explicit_valence(const model::query::QueryGraph& graph,
                                                            size_t atom) {
  return query_explicit_valence(BV_TRY(QueryValenceRows::from_graph(graph)), atom);
}

std::expected<bool, ValenceError> query_is_aromatic_atom(const model::query::QueryGraph& graph, size_t atom) {
  return query_is_aromatic_atom(BV_TRY(QueryValenceRows::from_graph(graph)), atom);
}

}  // namespace brevantis::valence
