#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

#include "ringdecomposer/decomposer_errors.hpp"

namespace brevantis::ringdecomposer {

// An undirected edge; `from` is always the smaller endpoint.
struct RingEdge {
  size_t id = 0;
  size_t from = 0;
  size_t to = 0;
  bool operator==(const RingEdge&) const = default;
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
// neighbours, where those walks would grow long.
class RingGraph {
 public:
  class NeighborRange;

  RingGraph() = default;
  explicit RingGraph(size_t node_count);

  // Makes room for `edge_count` edges in all, so that adding them allocates nothing.
  void reserve(size_t edge_count);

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
  size_t degree(size_t node) const { return nodes_[node].degree; }
  // The node's (neighbour, edge) pairs in the order the edges were added.
  NeighborRange adjacency(size_t node) const;
  std::vector<RingNeighbor> adjacency_list(size_t node) const;

  // Graphs are equal when they have the same nodes and the same edges in the
  // same order; everything else is derived from those.
  bool operator==(const RingGraph& other) const {
    return node_count_ == other.node_count_ && edges_ == other.edges_;
  }

 private:
  static constexpr size_t kNone = SIZE_MAX;
  // Above this degree the endpoint index is built and kept up to date.
  static constexpr size_t kScanDegree = 16;

  struct NodeRow {
    size_t degree = 0;
    size_t first_half = kNone;
    size_t last_half = kNone;
  };

  std::optional<size_t> scan_edge(size_t low, size_t high) const;
  // The error add_edge(from, to) fails with.
  [[gnu::cold, gnu::noinline]] std::expected<size_t, RingDecomposerError> refuse_edge(size_t from,
                                                                                      size_t to) const;
  size_t slot_of(size_t low, size_t high) const;
  void rehash(size_t slots);  // slots: a power of two

  size_t node_count_ = 0;
  std::vector<RingEdge> edges_;
  std::vector<NodeRow> nodes_;
  // Half-edge 2e starts at edges_[e].from, 2e + 1 at edges_[e].to; each
  // node's half-edges form a singly linked list in insertion order.
  std::vector<size_t> next_half_;
  // Open addressing on (from, to): slot holds edge id + 1, 0 when empty.
  // Empty while every node's degree is at most kScanDegree.
  std::vector<size_t> index_;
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
      return {(half_ & 1) != 0 ? e.from : e.to, e.id};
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
    size_t half_ = kNone;
  };

  NeighborRange(const RingGraph* g, size_t first) : g_(g), first_(first) {}
  iterator begin() const { return {g_, first_}; }
  iterator end() const { return {g_, kNone}; }

 private:
  const RingGraph* g_;
  size_t first_;
};

inline RingGraph::NeighborRange RingGraph::adjacency(size_t node) const {
  return {this, nodes_[node].first_half};
}

}  // namespace brevantis::ringdecomposer
