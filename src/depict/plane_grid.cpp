#include "depict/plane_grid.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace brevantis::depict {

namespace {

// Cells far out (or of a coordinate that is not a number) fold onto the
// edge of the grid; they only make more candidates, never fewer.
constexpr double kCellLimit = 1099511627776.0;  // 2^40
// A segment over more cells than this in either direction is a wide one.
constexpr int64_t kWideSpan = 16;
constexpr double kTouch = 1e-6;

int64_t cell_of(double coordinate, double cell) {
  double v = std::floor(coordinate / cell);
  if (!(v > -kCellLimit)) v = -kCellLimit;
  if (!(v < kCellLimit)) v = kCellLimit;
  return static_cast<int64_t>(v);
}

template <class Entry>
bool by_cell(const Entry& a, const Entry& b) {
  return std::tie(a.x, a.y, a.index) < std::tie(b.x, b.y, b.index);
}

void sort_unique(IndexPairs& pairs) {
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
}

}  // namespace

PlaneGrid::PlaneGrid(std::span<const Point2D> points, double cell) {
  by_point_.reserve(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    by_point_.push_back({cell_of(points[i].x, cell), cell_of(points[i].y, cell), i});
  }
  cells_ = by_point_;
  std::sort(cells_.begin(), cells_.end(), by_cell<Entry>);
}

IndexPairs PlaneGrid::near_pairs() const {
  IndexPairs out;
  for (const Entry& point : by_point_) {
    for (int64_t dx = -1; dx <= 1; ++dx) {
      for (int64_t dy = -1; dy <= 1; ++dy) {
        const Entry low{point.x + dx, point.y + dy, 0};
        auto it = std::lower_bound(cells_.begin(), cells_.end(), low, by_cell<Entry>);
        for (; it != cells_.end() && it->x == low.x && it->y == low.y && it->index < point.index; ++it) {
          out.emplace_back(point.index, it->index);
        }
      }
    }
  }
  sort_unique(out);
  return out;
}

SegmentGrid::SegmentGrid(std::span<const std::pair<Point2D, Point2D>> segments, double cell)
    : count_(segments.size()) {
  for (size_t i = 0; i < segments.size(); ++i) {
    const auto& [a, b] = segments[i];
    const int64_t x0 = cell_of(std::min(a.x, b.x) - kTouch, cell);
    const int64_t x1 = cell_of(std::max(a.x, b.x) + kTouch, cell);
    const int64_t y0 = cell_of(std::min(a.y, b.y) - kTouch, cell);
    const int64_t y1 = cell_of(std::max(a.y, b.y) + kTouch, cell);
    if (x1 - x0 > kWideSpan || y1 - y0 > kWideSpan) {
      wide_.push_back(i);
      continue;
    }
    for (int64_t x = x0; x <= x1; ++x) {
      for (int64_t y = y0; y <= y1; ++y) cells_.push_back({x, y, i});
    }
  }
  std::sort(cells_.begin(), cells_.end(), by_cell<Entry>);
}

IndexPairs SegmentGrid::near_pairs() const {
  IndexPairs out;
  for (size_t start = 0; start < cells_.size();) {
    size_t end = start;
    while (end < cells_.size() && cells_[end].x == cells_[start].x && cells_[end].y == cells_[start].y) ++end;
    // Within a cell the entries ascend by segment.
    for (size_t i = start; i < end; ++i) {
      for (size_t j = i + 1; j < end; ++j) out.emplace_back(cells_[i].index, cells_[j].index);
    }
    start = end;
  }
  for (const size_t w : wide_) {
    for (size_t other = 0; other < count_; ++other) {
      if (other != w) out.emplace_back(std::min(w, other), std::max(w, other));
    }
  }
  sort_unique(out);
  return out;
}

}  // namespace brevantis::depict
