#pragma once

// Plane geometry of the 2D layout: points, the rotation-plus-translation
// transforms that move fragments, and mirroring across a line.

#include <algorithm>
#include <cmath>

namespace brevantis::depict {

struct Point2D {
  double x = 0.0;
  double y = 0.0;
  Point2D operator+(Point2D o) const { return {x + o.x, y + o.y}; }
  Point2D operator-(Point2D o) const { return {x - o.x, y - o.y}; }
  Point2D operator*(double f) const { return {x * f, y * f}; }
  double dot(Point2D o) const { return x * o.x + y * o.y; }
  double cross(Point2D o) const { return x * o.y - y * o.x; }
  double length_sq() const { return x * x + y * y; }
  double length() const { return std::sqrt(length_sq()); }
  bool operator==(const Point2D&) const = default;
};

// Maps (x, y) to (m00 x + m01 y + tx, m10 x + m11 y + ty).
struct Transform2D {
  double m00 = 1.0, m01 = 0.0, tx = 0.0;
  double m10 = 0.0, m11 = 1.0, ty = 0.0;
  Point2D apply(Point2D p) const { return {m00 * p.x + m01 * p.y + tx, m10 * p.x + m11 * p.y + ty}; }
};

// The mirror image of `p` across the line through `a` and `b`; across the x
// axis when the two points coincide.
Point2D reflect_point(Point2D p, Point2D a, Point2D b);

// Carries `c` onto `a` and the direction c->d onto a->b; the identity when
// either segment has no length.
Transform2D segment_alignment_transform(Point2D a, Point2D b, Point2D c, Point2D d);

Transform2D rotation_about_point(Point2D centre, double angle);

// `p` turned counter-clockwise by `angle` about `centre`.
Point2D rotate_about(Point2D p, Point2D centre, double angle);

// Whether segments p1p2 and q1q2 cross or touch (within 1e-6).
bool segments_meet(Point2D p1, Point2D p2, Point2D q1, Point2D q2);

}  // namespace brevantis::depict
