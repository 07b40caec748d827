#pragma once

// The reading side of a ring decomposition that ring perception keeps: the
// conversion into the shared form, and the lazy enumeration of the relevant
// cycles of a unique ring family.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "ringdecomposer/decomposition.hpp"

namespace brevantis::core::rdl_state {

// The relevant-cycle count as a 32-bit count: absent unless finite, not
// negative, integral and at most 4294967295.
std::optional<uint32_t> relevant_cycle_count_u32(double count);

// The decomposition to keep and share; absent when its relevant-cycle count
// is not finite, not negative and integral.
std::optional<std::shared_ptr<const ringdecomposer::RingDecomposition>> to_ring_decomposition(
    ringdecomposer::RingDecomposition decomposition);

// The shortest paths from a start vertex back to a root in a component's
// directed-path table, depth first, predecessors in stored order. Each path
// is the list of its local edges, from the start vertex towards the root.
class ShortestPaths {
 public:
  ShortestPaths(const ringdecomposer::RingComponent& component, size_t root, size_t start);
  // The next path, or false when all have been given.
  bool next(std::vector<size_t>& edges);

 private:
  struct Frame {
    size_t vertex;
    size_t next;
  };
  std::span<const uint32_t> predecessors(size_t vertex) const;

  const ringdecomposer::RingComponent* component_;
  size_t root_;
  std::vector<Frame> frames_;
  std::vector<size_t> edges_;
};

// The relevant cycles of one unique ring family of a component, each as its
// graph edge ids in increasing local edge order.
class RelevantCycles {
 public:
  RelevantCycles(const ringdecomposer::RingComponent& component, std::span<const size_t> urf);
  bool next(std::vector<size_t>& cycle);

 private:
  const ringdecomposer::RingComponent* component_;
  std::span<const size_t> urf_;
  size_t family_pos_ = 0;
  std::optional<ShortestPaths> walk_a_;
  std::optional<ShortestPaths> walk_b_;
  std::vector<size_t> path_a_;
  std::vector<size_t> path_b_;
  std::vector<size_t> local_;
};

}  // namespace brevantis::core::rdl_state
