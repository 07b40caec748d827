#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "ringdecomposer/ring_graph.hpp"

namespace brevantis::ringdecomposer {

// A compressed-row copy of a graph's adjacency, in the graph's own order, for
// the searches that walk every list many times.
struct LocalAdjacency {
  std::vector<size_t> offsets;
  std::vector<RingNeighbor> entries;

  LocalAdjacency() = default;
  explicit LocalAdjacency(const RingGraph& graph) { assign(graph); }

  // Refills the rows from `graph`, reusing the storage.
  void assign(const RingGraph& graph) {
    offsets.assign(graph.node_count() + 1, 0);
    entries.clear();
    entries.reserve(2 * graph.edge_count());
    for (size_t v = 0; v < graph.node_count(); ++v) {
      for (RingNeighbor nb : graph.adjacency(v)) entries.push_back(nb);
      offsets[v + 1] = entries.size();
    }
  }

  std::span<const RingNeighbor> of(size_t v) const {
    return {entries.data() + offsets[v], entries.data() + offsets[v + 1]};
  }
};

// Scratch vectors are kept per thread between components; one that grew past
// `limit` entries for an unusually large graph is given back so that memory
// stays flat.
template <class T>
void release_if_large(std::vector<T>& v, size_t limit) {
  if (v.capacity() > limit) std::vector<T>().swap(v);
}

}  // namespace brevantis::ringdecomposer
