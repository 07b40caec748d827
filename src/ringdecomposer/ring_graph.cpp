/*
 * Keeps an undirected simple graph as a numbered edge list, from which the per-node half-edge
 * lists and the optional hash index can be rebuilt. Adding an edge checks it, appends it, threads
 * its two halves onto their nodes' lists and updates the index if there is one. Lookups use the
 * index when it has slots and otherwise walk the shorter list. Whatever reads the lists or the
 * index must link first, since linking may create both.
 */
#include "ringdecomposer/ring_graph.hpp"

#include <algorithm>
#include <bit>
#include <mutex>
#include <utility>

namespace brevantis::ringdecomposer {

namespace {

// Not symmetric in its arguments, so callers pass the smaller endpoint first. The shifts fold high
// bits down because the slot mask keeps only the low ones.
size_t mix(size_t low, size_t high) {
  uint64_t h = static_cast<uint64_t>(low) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(high);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  return static_cast<size_t>(h);
}

}  // namespace

RingGraph::RingGraph(size_t node_count) : node_count_(node_count), nodes_(node_count) {}

// A copy takes the lists and the index (which linking may build) only once
// they are linked; reading them is safe then, as the first reader finished
// them before it published the flag.
RingGraph::RingGraph(const RingGraph& other) : node_count_(other.node_count_), edges_(other.edges_) {
  if (other.linked_.load(std::memory_order_acquire)) {
    nodes_ = other.nodes_;
    next_half_ = other.next_half_;
    index_ = other.index_;
  } else {
    // The flag starts out true, so it must be cleared here; the copy then links its own lists from
    // the edges.
    linked_.store(false, std::memory_order_relaxed);
  }
}

// The source gives up its vectors but keeps its node count, so reset or assign it before using it
// again.
RingGraph::RingGraph(RingGraph&& other) noexcept
    : node_count_(other.node_count_),
      edges_(std::move(other.edges_)),
      nodes_(std::move(other.nodes_)),
      next_half_(std::move(other.next_half_)),
      linked_(other.linked_.load(std::memory_order_acquire)),
      index_(std::move(other.index_)) {}

RingGraph& RingGraph::operator=(const RingGraph& other) {
  // The copy is complete before anything here is replaced, so a failed allocation leaves this
  // graph as it was.
  if (this != &other) *this = RingGraph(other);
  return *this;
}

RingGraph& RingGraph::operator=(RingGraph&& other) noexcept {
  node_count_ = other.node_count_;
  edges_ = std::move(other.edges_);
  nodes_ = std::move(other.nodes_);
  next_half_ = std::move(other.next_half_);
  linked_.store(other.linked_.load(std::memory_order_acquire), std::memory_order_relaxed);
  index_ = std::move(other.index_);
  return *this;
}

void RingGraph::link_under_lock() const {
  // Rare (a graph laid out from rows that someone walks), so one lock for
  // all graphs does.
  static std::mutex linking;
  const std::lock_guard<std::mutex> hold(linking);
  // Another thread may have linked while this one waited; the mutex already orders that work, so a
  // relaxed load is enough.
  if (linked_.load(std::memory_order_relaxed)) return;
  // Rows left from an earlier graph are overwritten here, as assign_edges does not touch them.
  nodes_.assign(node_count_, NodeRow{});
  next_half_.assign(2 * edges_.size(), kNoHalf);
  uint32_t* const next = next_half_.data();
  NodeRow* const rows = nodes_.data();
  size_t most = 0;
  for (size_t id = 0; id < edges_.size(); ++id) {
    const RingEdge& e = edges_[id];
    link_halves(rows[e.from], rows[e.to], next, id);
    most = std::max({most, size_t{rows[e.from].degree}, size_t{rows[e.to].degree}});
  }
  // As add_edge would have: the endpoint index once a node has many
  // neighbours.
  if (most > kScanDegree) rehash(std::bit_ceil(std::max<size_t>(16, 2 * edges_.size())));
  // Stored last: a reader whose acquire load sees true also sees finished lists and index. If an
  // allocation above throws, the flag stays false and the next reader starts over.
  linked_.store(true, std::memory_order_release);
}

// Linear probing: returns the slot holding the edge, or the empty slot where it would go. Needs a
// power-of-two index with at least one empty slot, or the probe for an absent edge would not end.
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

void RingGraph::rehash(size_t slots) const {
  index_.assign(slots, 0);
  for (size_t id = 0; id < edges_.size(); ++id) index_[slot_of(edges_[id].from, edges_[id].to)] = id + 1;
}

void RingGraph::reset(size_t node_count) {
  node_count_ = node_count;
  edges_.clear();
  nodes_.assign(node_count, NodeRow{});
  next_half_.clear();
  index_.clear();
  // Without edges the blank rows are already the complete lists.
  linked_.store(true, std::memory_order_relaxed);
}

std::expected<void, RingDecomposerError> RingGraph::assign(
    size_t node_count, std::span<const std::pair<uint32_t, uint32_t>> edges) {
  reset(node_count);
  const size_t m = edges.size();
  edges_.resize(m);
  next_half_.resize(2 * m);
  RingEdge* const out = edges_.data();
  uint32_t* const next = next_half_.data();
  NodeRow* const rows = nodes_.data();
  const size_t n = node_count_;
  // Written in place while every node stays below the index degree; the
  // first edge past that, or refused, goes through add_edge from there on.
  size_t id = 0;
  for (; id < m; ++id) {
    const size_t from = edges[id].first;
    const size_t to = edges[id].second;
    if (from >= n || to >= n || from == to) break;
    const size_t low = from < to ? from : to;
    const size_t high = from < to ? to : from;
    NodeRow& low_row = rows[low];
    NodeRow& high_row = rows[high];
    // A 17th edge at a node calls for the index, which only add_edge_general builds.
    if (low_row.degree >= kScanDegree || high_row.degree >= kScanDegree) break;
    const bool from_low = low_row.degree <= high_row.degree;
    const size_t other = from_low ? high : low;
    bool known = false;
    // Half 7, for example, belongs to edge 3 and, being odd, leads to that edge's `from`.
    for (size_t half = (from_low ? low_row : high_row).first_half(); half != kNoHalf; half = next[half]) {
      const RingEdge& e = out[half / 2];
      if (((half & 1) != 0 ? e.from : e.to) == other) {
        known = true;
        break;
      }
    }
    if (known) break;
    out[id] = RingEdge::of(low, high);
    next[2 * id] = kNoHalf;
    next[2 * id + 1] = kNoHalf;
    link_halves(low_row, high_row, next, id);
  }
  if (id == m) return {};
  // Append takes its id from the edge count, so the unwritten tail must go first. With 20 edges
  // all at node 0, ids 0 to 15 are written above, and the arrays shrink to 16 edges and 32 halves
  // before edge 16 is added.
  edges_.resize(id);
  next_half_.resize(2 * id);
  for (; id < m; ++id) {
    auto added = add_edge_general(edges[id].first, edges[id].second);
    if (!added) return std::unexpected(std::move(added).error());
  }
  return {};
}

void RingGraph::reserve(size_t edge_count) {
  edges_.reserve(edge_count);
  next_half_.reserve(2 * edge_count);
  if (!index_.empty()) {
    const size_t slots = std::bit_ceil(std::max<size_t>(16, 2 * edge_count));
    // Only ever grows, so reserving less than before keeps the index.
    if (slots > index_.size()) rehash(slots);
  }
}

// Expects linked lists and both nodes in range.
std::optional<size_t> RingGraph::scan_edge(size_t low, size_t high) const {
  const bool from_low = nodes_[low].degree <= nodes_[high].degree;
  const size_t other = from_low ? high : low;
  for (size_t half = nodes_[from_low ? low : high].first_half(); half != kNoHalf; half = next_half_[half]) {
    const RingEdge& e = edges_[half / 2];
    if (((half & 1) != 0 ? e.from : e.to) == other) return half / 2;
  }
  return std::nullopt;
}

std::optional<size_t> RingGraph::find_edge(size_t a, size_t b) const {
  if (a >= node_count_ || b >= node_count_) return std::nullopt;
  // Must precede the test for an empty index, which linking may fill.
  link();
  const size_t low = std::min(a, b);
  const size_t high = std::max(a, b);
  if (index_.empty()) return scan_edge(low, high);
  const size_t entry = index_[slot_of(low, high)];
  if (entry == 0) return std::nullopt;
  return entry - 1;
}

std::expected<size_t, RingDecomposerError> RingGraph::edge_id(size_t a, size_t b) const {
  if (std::optional<size_t> id = find_edge(a, b)) return *id;
  return std::unexpected(RingDecomposerError::EdgeNotFound{a, b});
}

// Call only for an edge that cannot be added: whatever passes the first three tests is reported as
// a duplicate.
std::expected<size_t, RingDecomposerError> RingGraph::refuse_edge(size_t from, size_t to) const {
  if (from >= node_count_) return std::unexpected(RingDecomposerError::NodeOutOfRange{from, node_count_});
  if (to >= node_count_) return std::unexpected(RingDecomposerError::NodeOutOfRange{to, node_count_});
  if (from == to) return std::unexpected(RingDecomposerError::SelfLoop{from});
  return std::unexpected(RingDecomposerError::DuplicateEdge{from, to});
}

std::expected<size_t, RingDecomposerError> RingGraph::add_edge_general(size_t from, size_t to) {
  link();
  if (from >= node_count_ || to >= node_count_ || from == to) return refuse_edge(from, to);
  const size_t low = std::min(from, to);
  const size_t high = std::max(from, to);
  const bool known = index_.empty() ? scan_edge(low, high).has_value() : index_[slot_of(low, high)] != 0;
  if (known) return refuse_edge(from, to);
  // Appended before the index is touched, because slot_of and rehash read the edge from the edge
  // list.
  const size_t id = append(low, high);
  NodeRow& low_row = nodes_[low];
  NodeRow& high_row = nodes_[high];
  if (!index_.empty()) {
    // Keep the load factor at most one half so that probes stay short.
    if (edges_.size() * 2 > index_.size()) {
      // Rebuilding covers the new edge too. With 64 slots, the 33rd edge makes 66 > 64 and the
      // index grows to 128.
      rehash(2 * index_.size());
    } else {
      index_[slot_of(low, high)] = id + 1;
    }
  } else if (low_row.degree > kScanDegree || high_row.degree > kScanDegree) {
    // Counting capacity sizes the index for edges already reserved, sparing rebuilds while they
    // are added.
    rehash(std::bit_ceil(std::max<size_t>(16, 2 * std::max(edges_.size(), edges_.capacity()))));
  }
  return id;
}

std::vector<RingNeighbor> RingGraph::adjacency_list(size_t node) const {
  std::vector<RingNeighbor> out;
  out.reserve(degree(node));
  for (RingNeighbor nb : adjacency(node)) out.push_back(nb);
  return out;
}

}  // namespace brevantis::ringdecomposer
