#include "rings/rdl_state.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <utility>

#include "diagnostics/fatal.hpp"
#include "rings/rings_sssr.hpp"
#include "scratch/scratch_lease.hpp"

namespace brevantis::rings::rdl_state {

namespace {

bool is_count(double count) { return std::isfinite(count) && count >= 0.0 && count == std::trunc(count); }

size_t local_edge(const ringdecomposer::RingComponent& component, size_t a, size_t b) {
  const std::optional<size_t> edge = component.graph().find_edge(a, b);
  // Every looked-up pair is an edge of the component: computed tables are
  // built from its edges and restored ones are checked against them.
  if (!edge) fatal("ring decomposition path step is not an edge of its component");
  return *edge;
}

constexpr size_t kPoolSlots = 4;
constexpr size_t kLargeEntries = size_t{1} << 16;
// Components of more nodes have their results counted among a
// decomposition's entries.
constexpr size_t kCountedNodes = 64;

struct DecompositionPool {
  std::array<std::shared_ptr<ringdecomposer::KeptDecomposition>, kPoolSlots> slots;
  size_t next = 0;
};

DecompositionPool& decomposition_pool() {
  thread_local DecompositionPool pool;
  return pool;
}

// A component cycle's edges in the input graph's numbering, smaller end
// first as the input graph holds them, and their places.
struct ComponentCycleScratch {
  std::vector<ringdecomposer::RingEdge> edges;
  std::vector<size_t> places;
};

}  // namespace

std::shared_ptr<ringdecomposer::KeptDecomposition> reusable_decomposition() {
  DecompositionPool& pool = decomposition_pool();
  for (const std::shared_ptr<ringdecomposer::KeptDecomposition>& slot : pool.slots) {
    // Held by the pool alone, which only this thread reads: nobody can take
    // a new hold on it. The fence orders the last holder's reads, released
    // with its count, before the refill.
    if (slot && slot.use_count() == 1) {
      std::atomic_thread_fence(std::memory_order_acquire);
      return slot;
    }
  }
  std::shared_ptr<ringdecomposer::KeptDecomposition>& slot = pool.slots[pool.next];
  pool.next = (pool.next + 1) % kPoolSlots;
  slot = std::make_shared<ringdecomposer::KeptDecomposition>();
  return slot;
}

void release_if_large(const std::shared_ptr<ringdecomposer::KeptDecomposition>& decomposition) {
  // Everything the records hold, in entries: a molecule's worth normally,
  // more after an unusually large one. The results of a large component
  // count too: kept here, the cores of a large ring system would be let go
  // inside the next molecule's ring finding, when its refill drops them,
  // rather than with the molecule that owns them. A small component's
  // results stay small, and are not looked at.
  size_t held = decomposition->components.capacity();
  for (const ringdecomposer::RingComponent& c : decomposition->components) {
    held += c.original_nodes.capacity() + c.original_edges.capacity();
    if (c.original_nodes.size() > kCountedNodes && c.core)
      held += c.core->cycle_families.size() + c.core->directed_paths.held_lists();
  }
  if (held <= kLargeEntries) return;
  for (std::shared_ptr<ringdecomposer::KeptDecomposition>& slot : decomposition_pool().slots) {
    if (slot == decomposition) slot.reset();
  }
}

std::optional<uint32_t> relevant_cycle_count_u32(double count) {
  // Fails for NaN and both infinities as well; within the range, the count
  // is whole exactly when its truncation gives it back.
  if (!(count >= 0.0 && count <= 4294967295.0)) return std::nullopt;
  const auto whole = static_cast<uint32_t>(count);
  if (static_cast<double>(whole) != count) return std::nullopt;
  return whole;
}

void keep_decomposition(ringdecomposer::RingDecomposition& computed, uint32_t left_out_orders,
                        ringdecomposer::KeptDecomposition& kept) {
  // Graphs and family tables hold fewer than 2^32 entries (the decomposer's
  // 32-bit tables).
  kept.node_count = static_cast<uint32_t>(computed.graph.node_count());
  kept.edge_count = static_cast<uint32_t>(computed.graph.edge_count());
  kept.left_out_orders = left_out_orders;
  kept.family_count = static_cast<uint32_t>(computed.urfs.size());
  kept.relevant_cycle_count = computed.relevant_cycle_count;
  kept.components.swap(computed.components);
}

void keep_forest_decomposition(uint32_t node_count, uint32_t edge_count, uint32_t left_out_orders,
                               ringdecomposer::KeptDecomposition& kept) {
  kept.node_count = node_count;
  kept.edge_count = edge_count;
  kept.left_out_orders = left_out_orders;
  kept.family_count = 0;
  kept.relevant_cycle_count = 0.0;
  kept.components.clear();
}

std::optional<std::shared_ptr<const ringdecomposer::KeptDecomposition>> to_ring_decomposition(
    ringdecomposer::RingDecomposition decomposition, uint32_t left_out_orders) {
  if (!is_count(decomposition.relevant_cycle_count)) return std::nullopt;
  auto kept = std::make_shared<ringdecomposer::KeptDecomposition>();
  keep_decomposition(decomposition, left_out_orders, *kept);
  return kept;
}

std::optional<ringdecomposer::RingDecomposition> full_decomposition(
    const ringdecomposer::KeptDecomposition& kept, const RingInfo& info, std::span<const model::Bond> bonds) {
  std::optional<ringdecomposer::RingDecomposition> full = decomposition_graph_and_families(kept, info, bonds);
  if (full) full->components = kept.components;
  return full;
}

std::optional<ringdecomposer::RingDecomposition> decomposition_graph_and_families(
    const ringdecomposer::KeptDecomposition& kept, const RingInfo& info, std::span<const model::Bond> bonds) {
  const std::vector<size_t> edge_bonds = graph_edge_bonds(bonds, kept.left_out_orders);
  if (edge_bonds.size() != kept.edge_count || kept.node_count < 1) return std::nullopt;
  ringdecomposer::RingDecomposition full;
  full.graph = ringdecomposer::RingGraph(kept.node_count);
  full.graph.reserve(edge_bonds.size());
  constexpr uint32_t kNoEdge = UINT32_MAX;
  std::vector<uint32_t> edge_of(bonds.size(), kNoEdge);
  for (size_t e = 0; e < edge_bonds.size(); ++e) {
    const model::Bond& bond = bonds[edge_bonds[e]];
    if (!full.graph.add_edge(bond.begin.value, bond.end.value)) return std::nullopt;
    edge_of[edge_bonds[e]] = static_cast<uint32_t>(e);
  }
  std::vector<uint32_t> nodes;
  std::vector<uint32_t> edges;
  for (size_t f = 0; f < info.atom_ring_families.size() && f < info.bond_ring_families.size(); ++f) {
    nodes.assign(info.atom_ring_families[f].begin(), info.atom_ring_families[f].end());
    edges.clear();
    for (const size_t bond : info.bond_ring_families[f]) {
      if (bond >= edge_of.size() || edge_of[bond] == kNoEdge) return std::nullopt;
      edges.push_back(edge_of[bond]);
    }
    full.urfs.push_back(nodes, edges);
  }
  full.relevant_cycle_count = kept.relevant_cycle_count;
  return full;
}

ShortestPaths::ShortestPaths(const ringdecomposer::RingComponent& component, size_t root, size_t start) {
  restart(component, root, start);
}

void ShortestPaths::restart(const ringdecomposer::RingComponent& component, size_t root, size_t start) {
  component_ = &component;
  root_ = root;
  frames_.clear();
  edges_.clear();
  frames_.push_back({start, 0});
}

std::span<const uint32_t> ShortestPaths::predecessors(size_t vertex) const {
  return component_->directed_paths().list(root_, vertex);
}

bool ShortestPaths::next(std::vector<size_t>& edges) {
  // edges_ holds one edge per step: edges_.size() == frames_.size() - 1.
  while (!frames_.empty()) {
    Frame& frame = frames_.back();
    if (frame.vertex == root_) {
      if (frame.next == 0) {
        frame.next = 1;
        edges = edges_;
        return true;
      }
    } else {
      const std::span<const uint32_t> preds = predecessors(frame.vertex);
      if (frame.next < preds.size()) {
        const size_t u = preds[frame.next++];
        edges_.push_back(local_edge(*component_, frame.vertex, u));
        frames_.push_back({u, 0});
        continue;
      }
    }
    frames_.pop_back();
    if (!frames_.empty()) edges_.pop_back();
  }
  return false;
}

RelevantCycles::RelevantCycles(const ringdecomposer::RingComponent& component, std::span<const size_t> urf) {
  restart(component, urf);
}

void RelevantCycles::restart(const ringdecomposer::RingComponent& component, std::span<const size_t> urf) {
  component_ = &component;
  urf_ = urf;
  family_pos_ = 0;
  walking_a_ = false;
  walking_b_ = false;
}

bool RelevantCycles::next(std::vector<size_t>& cycle) {
  if (!advance()) return false;
  cycle.clear();
  for (size_t e : local_) cycle.push_back(component_->original_edges[e]);
  return true;
}

bool RelevantCycles::next_local(std::span<const size_t>& cycle) {
  if (!advance()) return false;
  cycle = local_;
  return true;
}

bool RelevantCycles::advance() {
  while (family_pos_ < urf_.size()) {
    const ringdecomposer::RingCycleFamily& family = component_->cycle_families()[urf_[family_pos_]];
    if (!walking_a_) {
      walk_a_.restart(*component_, family.root, family.p);
      walking_a_ = true;
      walking_b_ = false;
    }
    if (!walking_b_) {
      if (!walk_a_.next(path_a_)) {
        walking_a_ = false;
        ++family_pos_;
        continue;
      }
      walk_b_.restart(*component_, family.root, family.q);
      walking_b_ = true;
    }
    if (!walk_b_.next(path_b_)) {
      walking_b_ = false;
      continue;
    }
    local_.assign(path_a_.begin(), path_a_.end());
    local_.insert(local_.end(), path_b_.begin(), path_b_.end());
    if (family.x) {
      local_.push_back(local_edge(*component_, family.p, *family.x));
      local_.push_back(local_edge(*component_, *family.x, family.q));
    } else {
      local_.push_back(local_edge(*component_, family.p, family.q));
    }
    // The cycle is the union of the edge sets.
    std::ranges::sort(local_);
    local_.erase(std::ranges::unique(local_).begin(), local_.end());
    return true;
  }
  return false;
}

void orient_ring(std::vector<size_t>& ring) {
  std::ranges::rotate(ring, std::ranges::min_element(ring));
  if (ring.size() > 2 && ring.back() < ring[1]) std::reverse(ring.begin() + 1, ring.end());
}

void cycle_atoms(std::span<const ringdecomposer::RingEdge> edges, std::span<const size_t> cycle,
                 std::vector<size_t>& ring) {
  // A simple cycle gives every atom exactly two cycle edges, so the walk
  // from the first edge is determined: look the next edge up by its atom
  // instead of rescanning the list.
  const size_t n = cycle.size();
  struct WalkScratch {
    std::vector<std::pair<size_t, size_t>> half;  // (atom, edge position)
    std::vector<uint8_t> taken;
  };
  ScratchLease<WalkScratch> lease(n);
  std::vector<std::pair<size_t, size_t>>& half = lease.get().half;
  std::vector<uint8_t>& taken = lease.get().taken;
  half.clear();
  half.reserve(2 * n);
  for (size_t k = 1; k < n; ++k) {
    half.emplace_back(edges[cycle[k]].from, k);
    half.emplace_back(edges[cycle[k]].to, k);
  }
  std::ranges::sort(half);
  taken.assign(n, 0);
  ring.clear();
  ring.reserve(n);
  ring.push_back(edges[cycle[0]].from);
  ring.push_back(edges[cycle[0]].to);
  while (ring.size() < n) {
    const size_t last = ring.back();
    auto it = std::ranges::lower_bound(half, std::pair<size_t, size_t>{last, 0});
    while (it != half.end() && it->first == last && taken[it->second] != 0) ++it;
    if (it == half.end() || it->first != last) break;  // not a simple cycle; never produced
    taken[it->second] = 1;
    const auto& edge = edges[cycle[it->second]];
    ring.push_back(edge.from == last ? edge.to : edge.from);
  }
  orient_ring(ring);
}

void component_cycle_atoms(const ringdecomposer::RingComponent& component,
                           std::span<const size_t> local_cycle, std::vector<size_t>& ring) {
  const size_t n = local_cycle.size();
  ComponentCycleScratch s;
  s.edges.resize(n);
  s.places.resize(n);
  const ringdecomposer::RingGraph& graph = component.graph();
  for (size_t k = 0; k < n; ++k) {
    const ringdecomposer::RingEdge& local = graph.edge(local_cycle[k]);
    const uint32_t a = component.original_nodes[local.from];
    const uint32_t b = component.original_nodes[local.to];
    s.edges[k] = ringdecomposer::RingEdge::of(std::min(a, b), std::max(a, b));
    s.places[k] = k;
  }
  cycle_atoms(s.edges, s.places, ring);
}

}  // namespace brevantis::rings::rdl_state
