#pragma once

// Walks over the shortest-path DAG of a cycle family's root: counting its
// paths, and marking the edges and nodes its cycles use.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "ringdecomposer/decomposer_errors.hpp"
#include "ringdecomposer/decomposition.hpp"
#include "ringdecomposer/ring_graph.hpp"

namespace brevantis::ringdecomposer {

// Scratch space reused across walks on one component: per-node marks that are
// reset by touching only what a walk visited.
class PathScratch {
 public:
  PathScratch() = default;
  explicit PathScratch(size_t node_count);
  // Ready for walks on a graph of `node_count` nodes, keeping the storage.
  void prepare(size_t node_count);
  size_t node_count() const { return node_count_; }

  std::vector<uint8_t> visited;
  std::vector<size_t> count;
  std::vector<double> value;
  std::vector<size_t> touched;
  std::vector<size_t> stack;

  void reset();

 private:
  size_t node_count_ = 0;
};

// A set of marked indices that remembers what it marked, so that reading it
// in order and clearing it cost only what was marked.
class MarkSet {
 public:
  MarkSet() = default;
  explicit MarkSet(size_t size) : flags_(size, 0) { marked_.reserve(size); }
  // Empty and ready for indices below `size`, keeping the storage.
  void prepare(size_t size) {
    clear();
    if (flags_.size() < size) flags_.resize(size, 0);
  }
  void mark(size_t i) {
    if (flags_[i] == 0) {
      flags_[i] = 1;
      marked_.push_back(i);
    }
  }
  bool test(size_t i) const { return flags_[i] != 0; }
  size_t capacity() const { return flags_.size(); }
  // The marked indices, ascending.
  std::vector<size_t> sorted() const;
  // Sorts the marked indices in place and gives them.
  std::span<const size_t> sort_marked();
  void clear();

 private:
  std::vector<uint8_t> flags_;
  std::vector<size_t> marked_;
};

// The number of shortest paths from t back to r in r's DAG.
std::expected<double, RingDecomposerError> count_shortest_paths(size_t r, size_t t,
                                                                const DirectedPaths& paths,
                                                                PathScratch& scratch);

// Marks every edge of every cycle of the family.
void family_edge_set(const RingCycleFamily& family, MarkSet& edge_marks, const RingGraph& graph,
                     const DirectedPaths& paths, PathScratch& scratch);

// Marks every node on a shortest path from v back to r.
void mark_path_vertices(size_t r, size_t v, MarkSet& node_marks, const DirectedPaths& paths,
                        PathScratch& scratch);

}  // namespace brevantis::ringdecomposer
