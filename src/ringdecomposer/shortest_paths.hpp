#pragma once

// All-roots shortest-path tables of a cyclic biconnected component and the
// cycle families built from them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ringdecomposer/decomposition.hpp"
#include "ringdecomposer/local_adjacency.hpp"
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
  PrototypePool prototypes;                     // of cycle_families

  BitView prototype(const RingCycleFamily& family) const { return prototypes.view(family.prototype); }
};

// What both searches read of a component: its adjacency rows and the rank
// of every node, node a being ordered before node b when (degree, index) of a
// is smaller. Built once per component and reused across components.
struct ComponentOrder {
  LocalAdjacency adjacency;
  std::vector<uint32_t> rank;          // node numbers, below 2^32 in a component
  std::vector<uint32_t> degree_start;  // scratch of the rank sort
  // Filled by the table search: (r, v) holds the edge from v to its
  // predecessor toward r wherever the restricted search set one, which the
  // family search would otherwise look up. Valid for the tables last
  // computed with this order; `assign` drops it.
  std::vector<uint32_t> step_edges;
  bool has_step_edges = false;
  void assign(const RingGraph& graph);
};

ShortestPathTables shortest_path_tables(const RingGraph& graph);
ShortestPathTables shortest_path_tables(const RingGraph& graph, ComponentOrder& order);

CycleFamilySearch cycle_family_prototypes(const RingGraph& graph, const ShortestPathTables& tables);
CycleFamilySearch cycle_family_prototypes(const RingGraph& graph, const ShortestPathTables& tables,
                                          const ComponentOrder& order);
// The same search, each root's rows of the tables built only while that
// root is searched: memory grows with the node count, not its square.
//
// With a `depth`, each root searches only the nodes at most that many steps
// away, which finds exactly the families of weight up to 2 depth + 1 (a
// family's ends lie within half its weight of its root), in the order the
// whole search finds them, with the directed-path lists of those nodes.
inline constexpr uint32_t kWholeDepth = UINT32_MAX;
CycleFamilySearch cycle_family_prototypes(const RingGraph& graph, const ComponentOrder& order,
                                          uint32_t depth = kWholeDepth);

// A component that is one long cycle (its edges as many as its nodes, past
// kLongCycle of them) has a single cycle family, and only the root found last
// in the node order yields it: every other root's restricted search stops
// short of some node of the cycle. `single_cycle_family` searches that root
// alone, in linear time, and keeps its directed-path lists alone, the only
// ones the family's paths are read from; the full search would hold lists for
// nearly every (root, node) pair. Short cycles keep the full search and every
// root's lists.
inline constexpr size_t kLongCycle = 64;
bool holds_one_long_cycle(const RingGraph& graph);
CycleFamilySearch single_cycle_family(const RingGraph& graph, const ComponentOrder& order);

// Every root's directed-path lists of a component, as the full search records
// them: those it holds, or for a long cycle those rebuilt from its graph.
DirectedPaths every_root_directed_paths(const ComponentCore& core);

// True when the predecessor chains of a and b toward r share only r.
bool paths_meet_only_at_root(size_t r, size_t a, size_t b, const OptionalIndexTable& predecessor);

}  // namespace brevantis::ringdecomposer
