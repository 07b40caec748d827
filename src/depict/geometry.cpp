/*
 * Plane geometry for the layout: mirroring, rotating, aligning one segment with another and
 * testing whether two segments touch. Angles are in radians, counterclockwise when positive with y
 * pointing up.
 */
#include "depict/geometry.hpp"

#include <algorithm>
#include <cmath>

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
  // Two equal points define no line, so the point is mirrored across the x axis instead.
  if (len_sq == 0.0) return {p.x, -p.y};
  const double alpha = std::acos(std::clamp(u.x / std::sqrt(len_sq), -1.0, 1.0));
  // The line is turned onto the x axis, the point mirrored there and turned back.
  const double to_axis = u.y > 0 ? -alpha : alpha;
  const double back = u.y < 0 ? -alpha : alpha;
  Point2D q = rotated(p - m, to_axis);
  q.y = -q.y;
  return rotated(q, back) + m;
}

// Builds the rotation and shift that take c onto a and the direction c-d onto a-b, without
// scaling. A segment of zero length has no direction and gives a default Transform2D.
Transform2D segment_alignment_transform(Point2D a, Point2D b, Point2D c, Point2D d) {
  const Point2D u = b - a, w = d - c;
  const double norms = u.length() * w.length();
  if (norms <= 0.0) return {};
  double phi = std::acos(std::clamp(u.dot(w) / norms, -1.0, 1.0));
  // The arc cosine loses the sign, which the cross product of w and u restores: turning (1, 0)
  // onto (0, 1) keeps +90 degrees, onto (0, -1) gives -90.
  if (u.y * w.x < u.x * w.y) phi = -phi;
  const double cs = std::cos(phi), sn = std::sin(phi);
  return {cs, -sn, a.x - (c.x * cs - c.y * sn), sn, cs, a.y - (c.x * sn + c.y * cs)};
}

Transform2D rotation_about_point(Point2D centre, double angle) {
  const double cs = std::cos(angle), sn = std::sin(angle);
  return {cs, -sn, centre.x - centre.x * cs + centre.y * sn, sn, cs, centre.y - centre.x * sn - centre.y * cs};
}

Point2D rotate_about(Point2D p, Point2D centre, double angle) { return rotated(p - centre, angle) + centre; }

// Touching ends and overlapping collinear segments count as meeting. The box test rejects distant
// pairs early; then each segment must have the other's ends on opposite sides, or an end must lie
// on the other segment within the tolerance.
bool segments_meet(Point2D p1, Point2D p2, Point2D q1, Point2D q2) {
  constexpr double eps = 1e-6;
  if (std::min(p1.x, p2.x) > std::max(q1.x, q2.x) + eps || std::min(q1.x, q2.x) > std::max(p1.x, p2.x) + eps ||
      std::min(p1.y, p2.y) > std::max(q1.y, q2.y) + eps || std::min(q1.y, q2.y) > std::max(p1.y, p2.y) + eps) {
    return false;
  }
  const double d1 = (p2 - p1).cross(q1 - p1), d2 = (p2 - p1).cross(q2 - p1);
  const double d3 = (q2 - q1).cross(p1 - q1), d4 = (q2 - q1).cross(p2 - q1);
  auto opposite = [](double a, double b) { return (a > eps && b < -eps) || (a < -eps && b > eps); };
  if (opposite(d1, d2) && opposite(d3, d4)) return true;
  auto inside = [](Point2D p, Point2D a, Point2D b) {
    return p.x >= std::min(a.x, b.x) - eps && p.x <= std::max(a.x, b.x) + eps && p.y >= std::min(a.y, b.y) - eps &&
           p.y <= std::max(a.y, b.y) + eps;
  };
  return (std::abs(d1) <= eps && inside(q1, p1, p2)) || (std::abs(d2) <= eps && inside(q2, p1, p2)) ||
         (std::abs(d3) <= eps && inside(p1, q1, q2)) || (std::abs(d4) <= eps && inside(p2, q1, q2));
}

}  // namespace brevantis::depict
