/*
 * Answers how many bonds separate two atoms by running a breadth-first search from the first one
 * and keeping the finished row for later questions. Up to eight rows are kept; after that they are
 * overwritten round robin, whatever their last use.
 */
#include "depict/graph_distances.hpp"

#include <limits>

#include "matrices/distance_matrix.hpp"

namespace brevantis::depict {

namespace {

constexpr uint32_t kNotReached = std::numeric_limits<uint32_t>::max();

}  // namespace

double GraphDistances::between(size_t from, size_t to) {
  const uint32_t hops = row_of(from).hops[to];
  return hops == kNotReached ? matrices::kUnreachable : static_cast<double>(hops);
}

// The reference holds only until the next call, which may grow `rows_` or overwrite the row.
const GraphDistances::Row& GraphDistances::row_of(size_t source) {
  for (const Row& row : rows_) {
    if (row.source == source) return row;
  }
  Row* replaced = nullptr;
  if (rows_.size() < kKeptRows) {
    replaced = &rows_.emplace_back();
  } else {
    replaced = &rows_[next_replaced_];
    next_replaced_ = (next_replaced_ + 1) % kKeptRows;
  }
  Row& row = *replaced;
  row.source = source;
  row.hops.assign(topology_->atom_count(), kNotReached);
  row.hops[source] = 0;
  queue_.assign(1, static_cast<uint32_t>(source));
  for (size_t head = 0; head < queue_.size(); ++head) {
    const uint32_t atom = queue_[head];
    for (const auto& entry : topology_->adjacency().neighbors(atom)) {
      const uint32_t next = static_cast<uint32_t>(entry.neighbor.value);
      if (row.hops[next] != kNotReached) continue;
      // The queue runs in order of distance, so the first visit to an atom gives its shortest
      // path.
      row.hops[next] = row.hops[atom] + 1;
      queue_.push_back(next);
    }
  }
  return row;
}

}  // namespace brevantis::depict
