#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "containers/flat_rows.hpp"
#include "ringdecomposer/ring_graph.hpp"

namespace brevantis::ringdecomposer {

// A neighbour and the edge to it, in 32 bits as the graph's edges are.
struct LocalNeighbor {
  uint32_t node = 0;
  uint32_t edge = 0;
};

// A compressed-row copy of a graph's adjacency, in the graph's own order, for
// the searches that walk every list many times. Offsets take 32 bits: a
// graph's half-edges number below 2^32.
struct LocalAdjacency {
  containers::FlatRows<LocalNeighbor, uint32_t> rows;

  LocalAdjacency() = default;
  explicit LocalAdjacency(const RingGraph& graph) { assign(graph); }

  // Refills the rows from `graph`, reusing the storage.
  void assign(const RingGraph& graph) {
    rows.clear();
    rows.reserve(graph.node_count());
    rows.reserve_values(2 * graph.edge_count());
    for (size_t v = 0; v < graph.node_count(); ++v) {
      for (RingNeighbor nb : graph.adjacency(v))
        rows.push_value({static_cast<uint32_t>(nb.node), static_cast<uint32_t>(nb.edge)});
      rows.close_row();
    }
  }

  std::span<const LocalNeighbor> of(size_t v) const { return rows[v]; }
};

}  // namespace brevantis::ringdecomposer
