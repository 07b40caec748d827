#include "ringdecomposer/ring_graph.hpp"

#include <algorithm>
#include <bit>
#include <utility>

namespace brevantis::ringdecomposer {

namespace {

size_t mix(size_t low, size_t high) {
  uint64_t h = static_cast<uint64_t>(low) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(high);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  return static_cast<size_t>(h);
}

}  // namespace

RingGraph::RingGraph(size_t node_count)
    : node_count_(node_count),
      degree_(node_count, 0),
      first_half_(node_count, kNone),
      last_half_(node_count, kNone) {}

size_t RingGraph::slot_of(size_t low, size_t high) const {
  const size_t mask = index_.size() - 1;
  size_t slot = mix(low, high) & mask;
  while (index_[slot] != 0) {
    const RingEdge& e = edges_[index_[slot] - 1];
    if (e.from == low && e.to == high) break;
    slot = (slot + 1) & mask;
  }
  return slot;
}

void RingGraph::rehash(size_t slots) {
  std::vector<size_t> old = std::move(index_);
  index_.assign(slots, 0);
  for (size_t entry : old) {
    if (entry == 0) continue;
    const RingEdge& e = edges_[entry - 1];
    index_[slot_of(e.from, e.to)] = entry;
  }
}

void RingGraph::reserve(size_t edge_count) {
  edges_.reserve(edge_count);
  next_half_.reserve(2 * edge_count);
  const size_t slots = std::bit_ceil(std::max<size_t>(16, 2 * edge_count));
  if (slots > index_.size()) rehash(slots);
}

std::optional<size_t> RingGraph::find_edge(size_t a, size_t b) const {
  if (index_.empty()) return std::nullopt;
  const size_t entry = index_[slot_of(std::min(a, b), std::max(a, b))];
  if (entry == 0) return std::nullopt;
  return entry - 1;
}

std::expected<size_t, RingDecomposerError> RingGraph::edge_id(size_t a, size_t b) const {
  if (std::optional<size_t> id = find_edge(a, b)) return *id;
  return std::unexpected(RingDecomposerError::EdgeNotFound{a, b});
}

std::expected<size_t, RingDecomposerError> RingGraph::add_edge(size_t from, size_t to) {
  if (from >= node_count_) return std::unexpected(RingDecomposerError::NodeOutOfRange{from, node_count_});
  if (to >= node_count_) return std::unexpected(RingDecomposerError::NodeOutOfRange{to, node_count_});
  if (from == to) return std::unexpected(RingDecomposerError::SelfLoop{from});
  const size_t low = std::min(from, to);
  const size_t high = std::max(from, to);
  if (find_edge(low, high)) return std::unexpected(RingDecomposerError::DuplicateEdge{from, to});

  // Keep the load factor at most one half so that probes stay short.
  if ((edges_.size() + 1) * 2 > index_.size()) rehash(std::max<size_t>(16, 2 * index_.size()));
  const size_t id = edges_.size();
  edges_.push_back({id, low, high});
  index_[slot_of(low, high)] = id + 1;

  // Half-edge 2 * id belongs to `low`, 2 * id + 1 to `high`.
  next_half_.push_back(kNone);
  next_half_.push_back(kNone);
  for (size_t half : {2 * id, 2 * id + 1}) {
    const size_t node = (half & 1) != 0 ? high : low;
    if (last_half_[node] == kNone) {
      first_half_[node] = half;
    } else {
      next_half_[last_half_[node]] = half;
    }
    last_half_[node] = half;
    ++degree_[node];
  }
  return id;
}

std::vector<RingNeighbor> RingGraph::adjacency_list(size_t node) const {
  std::vector<RingNeighbor> out;
  out.reserve(degree_[node]);
  for (RingNeighbor nb : adjacency(node)) out.push_back(nb);
  return out;
}

}  // namespace brevantis::ringdecomposer
