#include "depict/geometry.hpp"

#include <algorithm>
#include <cmath>

namespace brevantis::depict {

namespace {

Point2D rotated(Point2D p, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {c * p.x - s * p.y, s * p.x + c * p.y};
}

}  // namespace

Point2D reflect_point(Point2D p, Point2D a, Point2D b) {
  const Point2D m = (a + b) * 0.5;
  const Point2D u = a - m;
  const double len_sq = u.length_sq();
  if (len_sq == 0.0) return {p.x, -p.y};
  const double alpha = std::acos(std::clamp(u.x / std::sqrt(len_sq), -1.0, 1.0));
  // The line is turned onto the x axis, the point mirrored there and turned back.
  const double to_axis = u.y > 0 ? -alpha : alpha;
  const double back = u.y < 0 ? -alpha : alpha;
  Point2D q = rotated(p - m, to_axis);
  q.y = -q.y;
  return rotated(q, back) + m;
}

Transform2D segment_alignment_transform(Point2D a, Point2D b, Point2D c, Point2D d) {
  const Point2D u = b - a, w = d - c;
  const double norms = u.length() * w.length();
  if (norms <= 0.0) return {};
  double phi = std::acos(std::clamp(u.dot(w) / norms, -1.0, 1.0));
  if (u.y * w.x < u.x * w.y) phi = -phi;
  const double cs = std::cos(phi), sn = std::sin(phi);
  return {cs, -sn, a.x - (c.x * cs - c.y * sn), sn, cs, a.y - (c.x * sn + c.y * cs)};
}

Transform2D rotation_about_point(Point2D centre, double angle) {
  const double cs = std::cos(angle), sn = std::sin(angle);
  return {cs, -sn, centre.x - centre.x * cs + centre.y * sn, sn, cs, centre.y - centre.x * sn - centre.y * cs};
}

Point2D rotate_about(Point2D p, Point2D centre, double angle) { return rotated(p - centre, angle) + centre; }

}  // namespace brevantis::depict
