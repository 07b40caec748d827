#pragma once

// Uniform read access to the two adjacency kinds of a RingGraphView, for the
// perception algorithms: one dispatch per run, then plain span walks.

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <variant>

#include "rings/ring_graph_view.hpp"

namespace brevantis::rings::detail {

struct CompressedRows {
  const model::Adjacency* adjacency;
  std::span<const model::AdjacencyEntry> row(size_t atom) const { return adjacency->neighbors(atom); }
};

struct ListRows {
  std::span<const std::vector<WorkingNeighbor>> rows;
  std::span<const WorkingNeighbor> row(size_t atom) const {
    if (atom >= rows.size()) return {};
    return rows[atom];
  }
};

inline size_t entry_atom(const WorkingNeighbor& e) { return e.atom.value; }
inline size_t entry_bond(const WorkingNeighbor& e) { return e.bond.value; }
inline size_t entry_atom(const model::AdjacencyEntry& e) { return e.neighbor.value; }
inline size_t entry_bond(const model::AdjacencyEntry& e) { return e.bond.value; }

// Calls `f` with the row accessor of the view's adjacency kind.
template <class F>
decltype(auto) with_rows(const RingGraphView& view, F&& f) {
  if (const auto* compressed = std::get_if<const model::Adjacency*>(&view.adjacency)) {
    return std::forward<F>(f)(CompressedRows{*compressed});
  }
  return std::forward<F>(f)(ListRows{std::get<1>(view.adjacency)});
}

// The bond of the first entry of `from`'s row whose neighbour is `to`.
template <class Rows>
std::optional<size_t> find_bond(const Rows& rows, size_t from, size_t to) {
  for (const auto& e : rows.row(from)) {
    if (entry_atom(e) == to) return entry_bond(e);
  }
  return std::nullopt;
}

}  // namespace brevantis::rings::detail
