#pragma once

// Small graphs whose cycles are known by hand.

#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ringdecomposer/ring_graph.hpp"

namespace brevantis::ringdecomposer::testing {

inline RingGraph make_graph(size_t n, const std::vector<std::pair<size_t, size_t>>& edges) {
  RingGraph g(n);
  for (auto [a, b] : edges) {
    if (!g.add_edge(a, b)) throw std::logic_error("bad test graph");
  }
  return g;
}

// A ring over nodes first .. first + size - 1, closing back to `first`.
inline void add_ring(std::vector<std::pair<size_t, size_t>>& edges, size_t first, size_t size) {
  for (size_t i = 0; i < size; ++i) edges.push_back({first + i, first + (i + 1) % size});
}

inline RingGraph ring(size_t size) {
  std::vector<std::pair<size_t, size_t>> edges;
  add_ring(edges, 0, size);
  return make_graph(size, edges);
}

// Two six-rings sharing the edge 4–5.
inline RingGraph naphthalene() {
  return make_graph(10,
                    {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {4, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 5}});
}

// Bridgeheads 0 and 3, bridges 1-2, 4-5 and the one-atom bridge 6.
inline RingGraph norbornane() {
  return make_graph(7, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {0, 6}, {6, 3}});
}

// Bridgeheads 0 and 3 joined by three two-atom bridges: three six-rings, any
// two of which add up to the third.
inline RingGraph bicyclooctane() {
  return make_graph(8, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {0, 6}, {6, 7}, {7, 3}});
}

// A five-ring and a six-ring sharing node 0.
inline RingGraph spiro() {
  return make_graph(10,
                    {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {0, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 0}});
}

// Corners are 3-bit numbers; edges join corners differing in one bit.
// k six-rings fused in a row, each rung's two nodes numbered together
// (rung i joins 2i and 2i + 1): a numbering that gives the family search
// about k²/2 candidate families.
inline RingGraph ladder(size_t k) {
  std::vector<std::pair<size_t, size_t>> edges;
  size_t next = 2 * (k + 1);
  for (size_t i = 0; i <= k; ++i) edges.push_back({2 * i, 2 * i + 1});
  for (size_t i = 0; i < k; ++i) {
    const size_t top = next++;
    const size_t bottom = next++;
    edges.insert(edges.end(), {{2 * i, top}, {top, 2 * i + 2}, {2 * i + 1, bottom}, {bottom, 2 * i + 3}});
  }
  return make_graph(next, edges);
}

inline RingGraph cube() {
  std::vector<std::pair<size_t, size_t>> edges;
  for (size_t v = 0; v < 8; ++v) {
    for (size_t bit : {1u, 2u, 4u}) {
      if ((v & bit) == 0) edges.push_back({v, v | bit});
    }
  }
  return make_graph(8, edges);
}

// A four-ring 0-1-3-2 and a path 0-4-5-6-3 around it: the two six-rings
// through 1 or through 2 are both relevant and interchangeable, so they form
// one unique ring family.
inline RingGraph diamond_with_handle() {
  return make_graph(7, {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {0, 4}, {4, 5}, {5, 6}, {6, 3}});
}

}  // namespace brevantis::ringdecomposer::testing
