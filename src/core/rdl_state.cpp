/*
 * Checks cycle counts held as doubles and lists the cycles of a ring decomposition one at a time.
 * RelevantCycles goes through the cycle families listed in `urf` and uses two ShortestPaths, from
 * p and from q back to the family's root, joining each pair of paths with the closing edges. Both
 * iterators keep their position between calls, and `next` returns false once they are exhausted.
 */
#include "core/rdl_state.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "support/fatal.hpp"

namespace brevantis::core::rdl_state {

namespace {

// Rejects NaN, infinities, negative numbers and fractions such as 2.5; zero passes.
bool is_count(double count) { return std::isfinite(count) && count >= 0.0 && count == std::trunc(count); }

size_t local_edge(const ringdecomposer::RingComponent& component, size_t a, size_t b) {
  const std::optional<size_t> edge = component.graph.find_edge(a, b);
  // Every looked-up pair is an edge of the component: computed tables are
  // built from its edges and restored ones are checked against them.
  if (!edge) fatal("ring decomposition path step is not an edge of its component");
  return *edge;
}

}  // namespace

std::optional<uint32_t> relevant_cycle_count_u32(double count) {
  // The range is tested before the cast, since converting a double that does not fit in uint32_t
  // is undefined behavior.
  if (!is_count(count) || count > 4294967295.0) return std::nullopt;
  return static_cast<uint32_t>(count);
}

std::optional<std::shared_ptr<const ringdecomposer::RingDecomposition>> to_ring_decomposition(
    ringdecomposer::RingDecomposition decomposition) {
  if (!is_count(decomposition.relevant_cycle_count)) return std::nullopt;
  return std::make_shared<const ringdecomposer::RingDecomposition>(std::move(decomposition));
}

// Keeps a pointer to the component, which must outlive the walk.
ShortestPaths::ShortestPaths(const ringdecomposer::RingComponent& component, size_t root, size_t start)
    : component_(&component), root_(root) {
  frames_.push_back({start, 0});
}

std::span<const uint32_t> ShortestPaths::predecessors(size_t vertex) const {
  return component_->directed_paths.list(root_, vertex);
}

bool ShortestPaths::next(std::vector<size_t>& edges) {
  // edges_ holds one edge per step: edges_.size() == frames_.size() - 1.
  while (!frames_.empty()) {
    Frame& frame = frames_.back();
    if (frame.vertex == root_) {
      // Each arrival at the root yields one path, with edges ordered from the start; if start is
      // the root, that is a single empty path.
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
    // Drops the edge that led to the popped vertex; the first frame has none.
    if (!frames_.empty()) edges_.pop_back();
  }
  return false;
}

RelevantCycles::RelevantCycles(const ringdecomposer::RingComponent& component, std::span<const size_t> urf)
    : component_(&component), urf_(urf) {}

bool RelevantCycles::next(std::vector<size_t>& cycle) {
  while (family_pos_ < urf_.size()) {
    const ringdecomposer::RingCycleFamily& family = component_->cycle_families[urf_[family_pos_]];
    if (!walk_a_) {
      walk_a_.emplace(*component_, family.root, family.p);
      walk_b_.reset();
    }
    // The second walk restarts for each path of the first, so two paths from p and three from q
    // give six cycles.
    if (!walk_b_) {
      if (!walk_a_->next(path_a_)) {
        walk_a_.reset();
        ++family_pos_;
        continue;
      }
      walk_b_.emplace(*component_, family.root, family.q);
    }
    if (!walk_b_->next(path_b_)) {
      walk_b_.reset();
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
    cycle.clear();
    // Edge numbers are local to the component up to here.
    for (size_t e : local_) cycle.push_back(component_->original_edges[e]);
    return true;
  }
  return false;
}

}  // namespace brevantis::core::rdl_state
