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

struct ByCell {
  template <class Entry>
  bool operator()(const Entry& a, const Entry& b) const {
    return std::tie(a.x, a.y, a.index) < std::tie(b.x, b.y, b.index);
  }
};

// Appends the indices in [from, to) of the entries of cells (x, y0) to
// (x, y1): one run of the entries, which are ordered by cell.
template <class Entry>
void append_column(const std::vector<Entry>& cells, int64_t x, int64_t y0, int64_t y1, size_t from, size_t to,
                   std::vector<size_t>& out) {
  auto it = std::lower_bound(cells.begin(), cells.end(), Entry{x, y0, 0}, ByCell{});
  for (; it != cells.end() && it->x == x && it->y <= y1; ++it) {
    if (it->index >= from && it->index < to) out.push_back(it->index);
  }
}

}  // namespace

PlaneGrid::PlaneGrid(std::span<const Point2D> points, double cell) {
  by_point_.reserve(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    by_point_.push_back({cell_of(points[i].x, cell), cell_of(points[i].y, cell), i});
  }
  cells_ = by_point_;
  std::sort(cells_.begin(), cells_.end(), ByCell{});
}

void PlaneGrid::near_before(size_t i, std::vector<size_t>& out) const {
  out.clear();
  const Entry& point = by_point_[i];
  for (int64_t dx = -1; dx <= 1; ++dx)
    append_column(cells_, point.x + dx, point.y - 1, point.y + 1, 0, i, out);
  // Each point is in one cell, so the nine cells give each partner once.
  std::sort(out.begin(), out.end());
}

SegmentGrid::SegmentGrid(std::span<const std::pair<Point2D, Point2D>> segments, double cell) {
  spans_.reserve(segments.size());
  for (size_t i = 0; i < segments.size(); ++i) {
    const auto& [a, b] = segments[i];
    Span s{cell_of(std::min(a.x, b.x) - kTouch, cell), cell_of(std::max(a.x, b.x) + kTouch, cell),
           cell_of(std::min(a.y, b.y) - kTouch, cell), cell_of(std::max(a.y, b.y) + kTouch, cell), false};
    s.wide = s.x1 - s.x0 > kWideSpan || s.y1 - s.y0 > kWideSpan;
    spans_.push_back(s);
    if (s.wide) {
      wide_.push_back(i);
      continue;
    }
    for (int64_t x = s.x0; x <= s.x1; ++x) {
      for (int64_t y = s.y0; y <= s.y1; ++y) cells_.push_back({x, y, i});
    }
  }
  std::sort(cells_.begin(), cells_.end(), ByCell{});
}

void SegmentGrid::near_after(size_t i, std::vector<size_t>& out) const {
  out.clear();
  const size_t count = spans_.size();
  const Span& s = spans_[i];
  if (s.wide) {
    for (size_t j = i + 1; j < count; ++j) out.push_back(j);
    return;
  }
  for (int64_t x = s.x0; x <= s.x1; ++x) append_column(cells_, x, s.y0, s.y1, i + 1, count, out);
  out.insert(out.end(), std::upper_bound(wide_.begin(), wide_.end(), i), wide_.end());
  // Two segments may share several cells.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

}  // namespace brevantis::depict
