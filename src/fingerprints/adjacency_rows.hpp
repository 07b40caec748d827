#pragma once

// The neighbour rows of a topology read straight from its offsets, for the
// loops that visit every atom's row once per layer: an atom past the rows
// has no neighbours, as `Adjacency::neighbors` gives it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "model/adjacency.hpp"

namespace brevantis::fingerprints {

class AdjacencyRows {
 public:
  AdjacencyRows(const model::Adjacency& adjacency, size_t atoms)
      : offsets_(adjacency.offsets().data()),
        entries_(adjacency.entries().data()),
        rows_(std::min(atoms, adjacency.offsets().empty() ? 0 : adjacency.offsets().size() - 1)) {}
  std::span<const AdjacencyEntry> of(size_t atom) const {
    if (atom >= rows_) return {};
    return {entries_ + offsets_[atom], entries_ + offsets_[atom + 1]};
  }
  // The size of the row of each of the first `out.size()` atoms.
  void sizes(std::span<uint32_t> out) const {
    const size_t rows = std::min(out.size(), rows_);
    for (size_t a = 0; a < rows; ++a) out[a] = static_cast<uint32_t>(offsets_[a + 1] - offsets_[a]);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(rows), out.end(), 0u);
  }
  // The first entry of a row, for a caller that knows the row's size (and
  // that the row is there: the size came from `of`).
  const AdjacencyEntry* row_start(size_t atom) const { return entries_ + offsets_[atom]; }

 private:
  const model::AdjacencyOffset* offsets_;
  const AdjacencyEntry* entries_;
  size_t rows_;
};

}  // namespace brevantis::fingerprints
