#pragma once

// All-roots shortest-path tables of a cyclic biconnected component and the
// cycle families built from them.

#include <cstddef>
#include <vector>

#include "ringdecomposer/decomposition.hpp"
#include "ringdecomposer/ring_graph.hpp"

namespace brevantis::ringdecomposer {

struct ShortestPathTables {
  OptionalIndexTable predecessor;
  OptionalIndexTable distance;
  // (r, v): v is reached from r through nodes ordered before r, at its true distance.
  BoolTable reachable;
};

struct CycleFamilySearch {
  DirectedPaths directed_paths;
  std::vector<RingCycleFamily> cycle_families;  // in the order found
};

// Node a is ordered before node b when (degree, index) of a is smaller.
ShortestPathTables shortest_path_tables(const RingGraph& graph);

CycleFamilySearch cycle_family_prototypes(const RingGraph& graph, const ShortestPathTables& tables);

// True when the predecessor chains of a and b toward r share only r.
bool paths_meet_only_at_root(size_t r, size_t a, size_t b, const OptionalIndexTable& predecessor);

}  // namespace brevantis::ringdecomposer
