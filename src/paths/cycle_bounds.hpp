#pragma once

// Two numbers that bound the cycles a graph holds, for screens that answer
// "can this graph be embedded in that one" without a search. An embedding
// (atoms to distinct atoms, bonds to bonds) maps every cycle onto a cycle of
// the same length, and every connected piece without bridges into one such
// piece of the target, so the target's shortest cycle is no longer than the
// embedded graph's and its largest bridgeless piece no smaller.

#include <cstdint>

#include "model/query/query_graph.hpp"
#include "model/topology.hpp"

namespace brevantis::paths {

struct CycleBounds {
  // Cycles longer than this are not looked for.
  static constexpr uint32_t kLongestTracked = 9;
  static constexpr uint32_t kNone = UINT32_MAX;

  // The shortest cycle's length when at most `kLongestTracked`, else kNone.
  uint32_t shortest_cycle = kNone;
  // Atoms of the largest connected piece that remains once the bonds on no
  // cycle are removed, among pieces holding a cycle; 0 without cycles.
  uint32_t largest_cyclic_piece = 0;

  // False only when `embedded` cannot be embedded in a graph of these bounds.
  bool could_hold(const CycleBounds& embedded) const {
    if (embedded.largest_cyclic_piece > largest_cyclic_piece) return false;
    return embedded.shortest_cycle == kNone || shortest_cycle <= embedded.shortest_cycle;
  }
};

// Bonds from an atom to itself are passed over: no cycle of two or more
// atoms can use one.
CycleBounds cycle_bounds(const model::TopologyBlock& topology);
CycleBounds cycle_bounds(const model::query::QueryGraph& graph);

}  // namespace brevantis::paths
