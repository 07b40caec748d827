#pragma once

#include <expected>
#include <span>

#include "containers/adjacency_entry.hpp"
#include "ringdecomposer/component_memo.hpp"
#include "ringdecomposer/decomposer_errors.hpp"
#include "ringdecomposer/decomposition.hpp"
#include "ringdecomposer/ring_graph.hpp"

namespace brevantis::ringdecomposer {

// Relevant cycles and unique ring families of a graph: splits it into its
// cyclic biconnected components, finds each one's cycle families, decides
// their relevance, groups them into unique ring families and counts the
// relevant cycles without enumerating them. The graph moves into the result.
// Fails with EmptyGraph, RelevantCycleCountOverflow or InvalidShortestPathDag.
std::expected<RingDecomposition, RingDecomposerError> compute(RingGraph graph);

// How far the cycle-family search of a large ring system reaches from each
// root. `bounded` (the default) searches near each root first and farther
// only while the families found do not span the system's cycle space: no
// family heavier than the heaviest of a minimum cycle basis is relevant, and
// any basis bounds that weight. `whole` searches every root across the whole
// system, in time growing with the square of its size; the results are the
// same.
enum class FamilyReach { bounded, whole };
std::expected<RingDecomposition, RingDecomposerError> compute(RingGraph graph, FamilyReach reach);

// The same for the graph already in `decomposition`, whose other fields are
// replaced; their storage is reused, so that a decomposition refilled per
// molecule allocates only when it outgrows what it held. On failure the
// fields other than the graph are left unspecified.
std::expected<void, RingDecomposerError> compute_into(RingDecomposition& decomposition);

// The adjacency of a decomposition's graph as compressed rows that the
// caller laid the graph out from: node u's (neighbour, edge) pairs are
// entries[offsets[u] .. offsets[u + 1]), in the order of the graph's own
// lists. Walking these is cheaper than following the graph's half-edges.
struct GraphRows {
  const AdjacencyOffset* offsets = nullptr;
  const AdjacencyEntry* entries = nullptr;
};
// compute_into, walking `rows` (when given) in place of the graph's lists;
// the result is the same.
std::expected<void, RingDecomposerError> compute_into(RingDecomposition& decomposition,
                                                     const GraphRows* rows,
                                                     FamilyReach reach = FamilyReach::bounded);

// The memo entries behind the components of the calling thread's last
// `compute`, in component order (as far as it got, should it have failed);
// null for a component too large to be kept. Valid until the thread's next
// `compute`.
std::span<ComponentMemo::Entry* const> remembered_components();

// Per-edge biconnected component ids (1, 2, ... in the order the depth-first
// search closes them) and the number of components.
struct BiconnectedSplit {
  std::vector<size_t> edge_component;
  size_t component_count = 0;
};
BiconnectedSplit biconnected_components(const RingGraph& graph);

// Whether the graph has no cycle: the split then finds no component of more
// than one edge. `compute` asks this first, as it needs no depth-first path.
bool is_forest(const RingGraph& graph);

// Sorts and classifies the cycle families of a component whose tables and
// families are filled: relevance, relations, unique ring families. Appends one
// RingFamily per unique ring family to `families`, numbered back into the
// input graph through the component's original nodes and edges, and returns
// the number of relevant cycles of the component. With `spanned`, also the
// dimension of the space the families' prototypes span.
std::expected<double, RingDecomposerError> classify_families(ComponentCore& component,
                                                             std::span<const uint32_t> original_nodes,
                                                             std::span<const uint32_t> original_edges,
                                                             std::vector<RingFamily>& families,
                                                             size_t* spanned = nullptr);

}  // namespace brevantis::ringdecomposer
