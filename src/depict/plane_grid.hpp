#pragma once

// Near pairs of points and of segments in the plane through a grid of square
// cells, so that the collision search of a layout looks at the pairs that
// can be close instead of all pairs. The pairs are asked for one index at a
// time: a crowded layout has near pairs in the square of its size, and a
// caller that walks them in turn needs only the partners of one index.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "depict/geometry.hpp"

namespace brevantis::depict {

// Every pair of points closer than the cell size is among the pairs, and
// every pair is of points in touching cells.
class PlaneGrid {
 public:
  PlaneGrid(std::span<const Point2D> points, double cell);
  size_t size() const { return by_point_.size(); }
  // The partners j < i of point i, ascending.
  void near_before(size_t i, std::vector<size_t>& out) const;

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
  size_t size() const { return spans_.size(); }
  // The partners j > i of segment i, ascending, each once.
  void near_after(size_t i, std::vector<size_t>& out) const;

 private:
  struct Entry {
    int64_t x;
    int64_t y;
    size_t index;
  };
  // The cells a segment covers; a wide one covers more than are worth
  // listing and is paired with all.
  struct Span {
    int64_t x0;
    int64_t x1;
    int64_t y0;
    int64_t y1;
    bool wide;
  };
  std::vector<Entry> cells_;  // one per segment and cell it covers, ordered by cell
  std::vector<Span> spans_;   // one per segment
  std::vector<size_t> wide_;  // ascending
};

}  // namespace brevantis::depict
