#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <iterator>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ringdecomposer/decomposer_errors.hpp"

namespace brevantis::ringdecomposer {

// An undirected edge; `from` is always the smaller endpoint. Its id is its
// place in the graph's edge list. Held in 32 bits, as atom and bond ids are:
// a molecule's ring record keeps the edges of its whole graph.
struct RingEdge {
  uint32_t from = 0;
  uint32_t to = 0;
  bool operator==(const RingEdge&) const = default;

  static RingEdge of(size_t from, size_t to) { return {static_cast<uint32_t>(from), static_cast<uint32_t>(to)}; }
};

// One entry of a node's adjacency list.
struct RingNeighbor {
  size_t node = 0;
  size_t edge = 0;
  bool operator==(const RingNeighbor&) const = default;
};

// The decomposer's undirected simple graph. Edges are added one at a time and
// validated as they come; a node's adjacency lists its edges in the order they
// were added. Storage is flat (per-node list heads chained through half-edges),
// so building a graph allocates a handful of vectors whatever its size. Edges
// are looked up by walking the shorter of the two adjacency lists; an
// open-addressed endpoint index is kept only once some node has many
// neighbours, where those walks would grow long. A graph laid out from rows
// (`assign_rows`) links its per-node lists only when they are first read:
// they follow from the edges alone, and many such graphs are never walked.
class RingGraph {
 public:
  class NeighborRange;

  RingGraph() = default;
  explicit RingGraph(size_t node_count);
  RingGraph(const RingGraph& other);
  RingGraph(RingGraph&& other) noexcept;
  RingGraph& operator=(const RingGraph& other);
  RingGraph& operator=(RingGraph&& other) noexcept;

  // Makes room for `edge_count` edges in all, so that adding them allocates nothing.
  void reserve(size_t edge_count);
  // Becomes the edgeless graph on `node_count` nodes, keeping the storage so
  // that a graph rebuilt per molecule allocates only when it outgrows it.
  void reset(size_t node_count);
  // Becomes the graph on `node_count` nodes with the edges (from, to) in
  // order, as `reset` followed by `add_edge` for each would, storage kept
  // likewise. On a refusal the graph holds the edges before it.
  std::expected<void, RingDecomposerError> assign(size_t node_count,
                                                  std::span<const std::pair<uint32_t, uint32_t>> edges);
  // Becomes the graph `assign` would build from the edges e = ends(e) for e
  // < edge_count, which must be valid (ends in range and distinct, no pair
  // twice): only the edges are laid out, and the per-node lists, which
  // follow from them, are linked when first read.
  template <class Ends>
  void assign_edges(size_t node_count, size_t edge_count, Ends ends);
  // Storage held, in entries; for callers that give back a graph grown
  // unusually large.
  size_t capacity() const { return edges_.capacity() + nodes_.capacity(); }

  // Adds the edge {from, to} and returns its id (the previous edge count).
  // Fails with NodeOutOfRange, SelfLoop or DuplicateEdge and then changes nothing.
  std::expected<size_t, RingDecomposerError> add_edge(size_t from, size_t to);
  // The id of the edge joining a and b, in either order; EdgeNotFound otherwise.
  std::expected<size_t, RingDecomposerError> edge_id(size_t a, size_t b) const;
  std::optional<size_t> find_edge(size_t a, size_t b) const;

  size_t node_count() const { return node_count_; }
  size_t edge_count() const { return edges_.size(); }
  std::span<const RingEdge> edges() const { return edges_; }
  const RingEdge& edge(size_t id) const { return edges_[id]; }
  size_t degree(size_t node) const {
    link();
    return nodes_[node].degree;
  }
  // The node's (neighbour, edge) pairs in the order the edges were added.
  NeighborRange adjacency(size_t node) const;
  std::vector<RingNeighbor> adjacency_list(size_t node) const;
  // The first half-edge of a node's list and the one after `half` (kNoHalf
  // at the end); half-edge h belongs to edge h / 2 and leads to that edge's
  // `to` when even, its `from` when odd. For walks that keep their own place
  // in many lists at once.
  static constexpr uint32_t kNoHalf = UINT32_MAX;
  size_t first_half(size_t node) const {
    link();
    return nodes_[node].first_half();
  }
  size_t next_half(size_t half) const {
    link();
    return next_half_[half];
  }
  size_t half_target(size_t half) const {
    const RingEdge& e = edges_[half / 2];
    return (half & 1) != 0 ? e.from : e.to;
  }
  // next_half for every half-edge at once (kNoHalf ends a list), for walks
  // that keep the pointer in a register instead of reloading it per step.
  // Half-edges number below 2^32, so the lists hold 32 bits a step.
  const uint32_t* next_halves() const {
    link();
    return next_half_.data();
  }

  // Graphs are equal when they have the same nodes and the same edges in the
  // same order; everything else is derived from those.
  bool operator==(const RingGraph& other) const {
    return node_count_ == other.node_count_ && edges_ == other.edges_;
  }

 private:
  // Above this degree the endpoint index is built and kept up to date.
  static constexpr size_t kScanDegree = 16;

  // A node's degree and the first and last half-edges of its list, in 32
  // bits: a graph holds fewer than kMostEdges edges.
  static constexpr size_t kMostEdges = UINT32_MAX / 2;
  struct NodeRow {
    uint32_t degree = 0;
    uint32_t first = kNoHalf;
    uint32_t last = kNoHalf;
    size_t first_half() const { return first; }
  };

  // Makes sure the per-node lists are linked; safe from many threads at
  // once, as every const member is.
  void link() const {
    if (!linked_.load(std::memory_order_acquire))
      link_under_lock();
  }
  void link_under_lock() const;
  std::optional<size_t> scan_edge(size_t low, size_t high) const;
  // add_edge for every case: an index to keep, a node about to need one, or
  // a refusal.
  std::expected<size_t, RingDecomposerError> add_edge_general(size_t from, size_t to);
  // Half-edge 2 * id belongs to the low node, 2 * id + 1 to the high one;
  // each is appended to its node's list.
  static void link_halves(NodeRow& low_row, NodeRow& high_row, uint32_t* next, size_t id) {
    if (id >= kMostEdges) throw std::bad_alloc();
    const auto low_half = static_cast<uint32_t>(2 * id);
    const auto high_half = low_half + 1;
    if (low_row.last == kNoHalf) {
      low_row.first = low_half;
    } else {
      next[low_row.last] = low_half;
    }
    low_row.last = low_half;
    if (high_row.last == kNoHalf) {
      high_row.first = high_half;
    } else {
      next[high_row.last] = high_half;
    }
    high_row.last = high_half;
    ++low_row.degree;
    ++high_row.degree;
  }
  // Appends the new edge low < high to both nodes' lists; returns its id.
  size_t append(size_t low, size_t high) {
    const size_t id = edges_.size();
    edges_.push_back(RingEdge::of(low, high));
    next_half_.push_back(kNoHalf);
    next_half_.push_back(kNoHalf);
    uint32_t* const next = next_half_.data();
    NodeRow& low_row = nodes_[low];
    NodeRow& high_row = nodes_[high];
    link_halves(low_row, high_row, next, id);
    return id;
  }
  // The error add_edge(from, to) fails with.
  std::expected<size_t, RingDecomposerError> refuse_edge(size_t from,
                                                         size_t to) const;
  size_t slot_of(size_t low, size_t high) const;
  void rehash(size_t slots) const;  // slots: a power of two

  size_t node_count_ = 0;
  std::vector<RingEdge> edges_;
  // Half-edge 2e starts at edges_[e].from, 2e + 1 at edges_[e].to; each
  // node's half-edges form a singly linked list in insertion order. Filled
  // by the first reader when `linked_` is false (the rows of a graph laid
  // out from rows), hence mutable.
  mutable std::vector<NodeRow> nodes_;
  mutable std::vector<uint32_t> next_half_;
  mutable std::atomic<bool> linked_{true};
  // Open addressing on (from, to): slot holds edge id + 1, 0 when empty.
  // Empty while every node's degree is at most kScanDegree.
  // Mutable for the reader that links the lists of a laid-out graph.
  mutable std::vector<size_t> index_;
};

class RingGraph::NeighborRange {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = RingNeighbor;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = RingNeighbor;

    iterator() = default;
    iterator(const RingGraph* g, size_t half) : g_(g), half_(half) {}
    RingNeighbor operator*() const {
      const RingEdge& e = g_->edges_[half_ / 2];
      return {(half_ & 1) != 0 ? e.from : e.to, half_ / 2};
    }
    iterator& operator++() {
      half_ = g_->next_half_[half_];
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator& o) const { return half_ == o.half_; }

   private:
    const RingGraph* g_ = nullptr;
    size_t half_ = kNoHalf;
  };

  NeighborRange(const RingGraph* g, size_t first) : g_(g), first_(first) {}
  iterator begin() const { return {g_, first_}; }
  iterator end() const { return {g_, kNoHalf}; }

 private:
  const RingGraph* g_;
  size_t first_;
};

// Inline for the common case of graphs built edge by edge per molecule: no
// index, both nodes in range, distinct and of small degree.
inline std::expected<size_t, RingDecomposerError> RingGraph::add_edge(size_t from, size_t to) {
  if (from >= node_count_ || to >= node_count_ || from == to || !index_.empty() ||
      !linked_.load(std::memory_order_relaxed))
    return add_edge_general(from, to);
  const size_t low = from < to ? from : to;
  const size_t high = from < to ? to : from;
  const NodeRow& low_row = nodes_[low];
  const NodeRow& high_row = nodes_[high];
  if (low_row.degree >= kScanDegree || high_row.degree >= kScanDegree)
    return add_edge_general(from, to);
  // The shorter list is walked for an edge already joining the two.
  const bool from_low = low_row.degree <= high_row.degree;
  const size_t other = from_low ? high : low;
  for (size_t half = (from_low ? low_row : high_row).first_half(); half != kNoHalf; half = next_half_[half]) {
    const RingEdge& e = edges_[half / 2];
    if (((half & 1) != 0 ? e.from : e.to) == other)
      return add_edge_general(from, to);
  }
  return append(low, high);
}

template <class Ends>
void RingGraph::assign_edges(size_t node_count, size_t edge_count, Ends ends) {
  node_count_ = node_count;
  index_.clear();
  edges_.resize(edge_count);
  RingEdge* const out = edges_.data();
  for (size_t e = 0; e < edge_count; ++e) {
    const std::pair<size_t, size_t> ab = ends(e);
    out[e] = RingEdge::of(std::min(ab.first, ab.second), std::max(ab.first, ab.second));
  }
  linked_.store(false, std::memory_order_relaxed);
}

inline RingGraph::NeighborRange RingGraph::adjacency(size_t node) const {
  link();
  return {this, nodes_[node].first_half()};
}

}  // namespace brevantis::ringdecomposer
