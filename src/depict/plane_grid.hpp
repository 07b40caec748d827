#pragma once

// Near pairs of points and of segments in the plane through a grid of square
// cells, so that the collision search of a layout looks at the pairs that
// can be close instead of all pairs.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "depict/geometry.hpp"

namespace brevantis::depict {

using IndexPairs = std::vector<std::pair<size_t, size_t>>;

// Every pair of points closer than the cell size is among the pairs, and
// every pair is of points in touching cells.
class PlaneGrid {
 public:
  PlaneGrid(std::span<const Point2D> points, double cell);
  // Pairs (i, j) with j < i, ascending by i, then j.
  IndexPairs near_pairs() const;

 private:
  struct Entry {
    int64_t x;
    int64_t y;
    size_t index;
  };
  std::vector<Entry> cells_;  // one per point, ordered by cell
  std::vector<Entry> by_point_;
};

// Every pair of segments whose bounding boxes meet (within 1e-6) is among
// the pairs.
class SegmentGrid {
 public:
  SegmentGrid(std::span<const std::pair<Point2D, Point2D>> segments, double cell);
  // Pairs (i, j) with i < j, ascending by i, then j, each once.
  IndexPairs near_pairs() const;

 private:
  struct Entry {
    int64_t x;
    int64_t y;
    size_t index;
  };
  std::vector<Entry> cells_;  // one per segment and cell it covers, ordered by cell
  // Segments across more cells than are worth listing: paired with all.
  std::vector<size_t> wide_;
  size_t count_ = 0;
};

}  // namespace brevantis::depict
