/*
 * Inline value functions on plain coordinate triples that leave their arguments unchanged.
 */
#pragma once

// Arithmetic on 3D coordinate triples, shared by the geometric stereo tests.

#include <array>
#include <cmath>

namespace brevantis::model::vec {

using Vector3 = std::array<double, 3>;

inline Vector3 sub(const Vector3& a, const Vector3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline double dot(const Vector3& a, const Vector3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// The order of the arguments matters: (1,0,0) with (0,1,0) gives (0,0,1), and swapping them flips
// every sign.
inline Vector3 cross(const Vector3& a, const Vector3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double length(const Vector3& v) { return std::sqrt(dot(v, v)); }
inline Vector3 scaled(const Vector3& v, double f) { return {v[0] * f, v[1] * f, v[2] * f}; }

}  // namespace brevantis::model::vec
