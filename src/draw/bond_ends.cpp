#include "draw/bond_lines.hpp"

namespace brevantis::draw {

void adjust_bond_end_for_string(const std::vector<StringRect>& rects, Point2D& end, Point2D other, double margin) {
  const Point2D p0 = end;
  for (const StringRect& r : rects) {
    const Point2D c = p0 + r.centre();
    const double hw = r.width / 2 + margin, hh = r.height / 2 + margin;
    const Point2D corners[4] = {
        {c.x - hw, c.y - hh}, {c.x + hw, c.y - hh}, {c.x + hw, c.y + hh}, {c.x - hw, c.y + hh}};
    for (size_t k = 0; k < 4; ++k) {
      if (auto hit = segments_cross(end, other, corners[k], corners[(k + 1) % 4])) end = *hit;
    }
  }
}

std::pair<Point2D, Point2D> adjust_bond_ends_for_labels(const DrawState& state, size_t begin, size_t end) {
  Point2D b = state.at_cds[begin], e = state.at_cds[end];
  const double margin = 0.033 * state.mean_bond_length;
  if (state.atom_labels[begin]) adjust_bond_end_for_string(state.atom_labels[begin]->rects, b, e, margin);
  if (state.atom_labels[end]) adjust_bond_end_for_string(state.atom_labels[end]->rects, e, b, margin);
  return {b, e};
}

}  // namespace brevantis::draw
