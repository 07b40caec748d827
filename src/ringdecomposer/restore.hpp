#pragma once

// Rebuilding a decomposition from stored parts, checked before it is trusted.

#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "ringdecomposer/decomposition.hpp"
#include "ringdecomposer/ring_graph.hpp"

namespace brevantis::ringdecomposer::persistence {

// A cycle family as stored, its prototype held by the record itself.
struct StoredCycleFamily {
  size_t weight = 0;
  size_t root = 0;
  size_t p = 0;
  size_t q = 0;
  std::optional<size_t> x;
  // One flag per local edge: the edges of the family's prototype cycle.
  BitVector prototype;
  bool relevant = false;
  bool operator==(const StoredCycleFamily&) const = default;
};

// Prints as the family it stores.
void debug_fmt(DebugWriter& w, const StoredCycleFamily& family);

// A component as stored: the fields of RingComponent with plain nested lists
// for the tables (`directed_paths`: per root, n lists without the bound).
struct StoredRingComponent {
  RingGraph graph;
  std::vector<size_t> original_nodes;
  std::vector<size_t> original_edges;
  std::vector<std::vector<std::optional<size_t>>> predecessor;
  std::vector<std::vector<std::optional<size_t>>> distance;
  std::vector<std::vector<bool>> reachable;
  std::vector<std::vector<std::vector<size_t>>> directed_paths;
  std::vector<StoredCycleFamily> cycle_families;
  std::vector<size_t> prototype_counts;
  std::vector<std::vector<std::vector<bool>>> relations;
  std::vector<std::vector<size_t>> urfs;
  bool operator==(const StoredRingComponent&) const = default;
};

// The stored form of a computed component (what the archive writes).
StoredRingComponent stored_form(const RingComponent& component);

// Checks the stored parts and assembles them into a decomposition. On failure
// returns the fixed text of the first failing check (a static string); the
// caller wraps it in its own error.
std::expected<RingDecomposition, std::string_view> restore_decomposition(
    RingGraph graph, std::vector<RingFamily> urfs, std::vector<StoredRingComponent> components,
    double relevant_cycle_count);

}  // namespace brevantis::ringdecomposer::persistence
