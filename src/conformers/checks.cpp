/*
 * Judges embedded coordinates by the signs and sizes of cross and triple products and by
 * distances. A geometry that is merely unacceptable comes back as false or as a failure cause,
 * while a bad index or a zero-length vector comes back as an error. Checks over a list stop at the
 * first entry that fails and pass an empty list. A set whose centre equals p4 has no separate
 * fourth point, so final_chirality_check tests only its volume.
 */
#include <array>
#include <cmath>
#include <numbers>
#include <set>

#include "conformers/checks.hpp"
#include "conformers/distgeom.hpp"

namespace brevantis::conformers::generation {

namespace {

using E = ConformerGenerationError;
using Vec3 = std::array<double, 3>;

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const Vec3& a) { return std::sqrt(dot(a, a)); }

// Lengths below 1e-16 are refused, so two atoms at the same place end the run with an error
// instead of spreading NaN through the later comparisons.
std::expected<Vec3, E> unit(const Vec3& v) {
  const double len = norm(v);
  if (len < 1e-16) return std::unexpected(E{E::Input{"Cannot normalize a zero length vector"}});
  return Vec3{v[0] / len, v[1] / len, v[2] / len};
}

// A volume of the wrong sign fails; one of the right sign must reach 80 %
// of its bound.
bool volume_ok(double v, const ChiralSet& s) {
  // For a lower bound of 5, a volume of 4.2 passes (ratio 0.84) and 3.9 fails (0.78). The sign
  // test is needed for sets with negative bounds too, as a ratio alone would not tell which side
  // of zero was missed. Only the bound nearer zero is tested, so a volume that is too large
  // passes.
  if (s.lower > 0.0 && v < s.lower && (std::signbit(v) || v / s.lower < 0.8)) return false;
  if (s.upper < 0.0 && v > s.upper && (!std::signbit(v) || v / s.upper < 0.8)) return false;
  return true;
}

}  // namespace

// Points may have more than three coordinates, as in a four-dimensional embedding; the extra ones
// are ignored.
std::expected<Point3, ConformerGenerationError> point3d_at(const numeric::Points& points, uint64_t index) {
  if (index >= points.count()) return std::unexpected(E{E::Input{"point index out of range"}});
  if (points.dimension < 3) return std::unexpected(E{E::Input{"point dimension less than three"}});
  const double* p = points.point(index);
  return Point3{p[0], p[1], p[2]};
}

// m is the plane's normal without scaling, so s1 and s2 are six times the signed volumes of the
// tetrahedra that d and p form with a, b and c. The tolerance is therefore compared with a volume,
// not with a distance, and a point in the plane fails for any positive tolerance.
bool same_side(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec3& p, double tolerance) {
  const Vec3 m = cross(sub(b, a), sub(c, a));
  const double s1 = dot(m, sub(d, a)), s2 = dot(m, sub(p, a));
  if (std::abs(s1) < tolerance || std::abs(s2) < tolerance) return false;
  return std::signbit(s1) == std::signbit(s2);
}

std::expected<bool, ConformerGenerationError> center_in_volume(const numeric::Points& points,
                                                               const ChiralSet& s, double tolerance) {
  std::array<Vec3, 5> x;
  const std::array<uint64_t, 5> ids{s.centre, s.p1, s.p2, s.p3, s.p4};
  for (size_t k = 0; k < 5; ++k) {
    auto p = point3d_at(points, ids[k]);
    if (!p) return std::unexpected(p.error());
    x[k] = *p;
  }
  const Vec3 &c = x[0], &p1 = x[1], &p2 = x[2], &p3 = x[3], &p4 = x[4];
  // The centre is inside when, for each of the four faces, it lies on the same side as the corner
  // opposite that face. If the centre were p4 itself, it would lie in three of the faces and fail,
  // so callers need a real fourth point.
  return same_side(p1, p2, p3, p4, c, tolerance) && same_side(p2, p3, p4, p1, c, tolerance) &&
         same_side(p3, p4, p1, p2, c, tolerance) && same_side(p4, p1, p2, p3, c, tolerance);
}

// Working with unit vectors makes the flatness test independent of bond lengths. All four ligands
// must be apart from the centre, or unit returns an error.
std::expected<bool, ConformerGenerationError> tetrahedral_volume_check(
    const numeric::Points& points, const std::vector<ChiralSet>& centres) {
  for (const auto& s : centres) {
    auto c = point3d_at(points, s.centre);
    if (!c) return std::unexpected(c.error());
    std::array<Vec3, 4> v;
    const std::array<uint64_t, 4> ids{s.p1, s.p2, s.p3, s.p4};
    for (size_t k = 0; k < 4; ++k) {
      auto p = point3d_at(points, ids[k]);
      if (!p) return std::unexpected(p.error());
      auto u = unit(sub(*c, *p));
      if (!u) return std::unexpected(u.error());
      v[k] = *u;
    }
    // An ideal tetrahedron gives about 0.77 for each triple of unit vectors, and three vectors in
    // one plane give 0. A triple of 0.3 thus fails an ordinary centre but passes one marked
    // small_ring.
    const double t = s.small_ring ? 0.125 : 0.5;
    if (std::abs(dot(cross(v[0], v[1]), v[2])) < t || std::abs(dot(cross(v[0], v[1]), v[3])) < t ||
        std::abs(dot(cross(v[0], v[2]), v[3])) < t || std::abs(dot(cross(v[1], v[2]), v[3])) < t) {
      return false;
    }
    if (s.centre != s.p4) {
      auto inside = center_in_volume(points, s, 0.3);
      if (!inside || !*inside) return inside;
    }
  }
  return true;
}

std::expected<bool, ConformerGenerationError> chiral_volume_check(const numeric::Points& points,
                                                                  const std::vector<ChiralSet>& sets) {
  for (const auto& s : sets) {
    auto v = distgeom::chiral_volume(s.p1, s.p2, s.p3, s.p4, points);
    if (!v) return std::unexpected(E{E::ForceField{std::move(v).error()}});
    if (!volume_ok(*v, s)) return false;
  }
  return true;
}

std::expected<bool, ConformerGenerationError> linear_double_bond_check(
    const numeric::Points& points, const std::vector<DoubleBondEnd>& ends) {
  for (const auto& end : ends) {
    auto a = point3d_at(points, end.neighbour);
    if (!a) return std::unexpected(a.error());
    auto b = point3d_at(points, end.atom);
    if (!b) return std::unexpected(b.error());
    auto c = point3d_at(points, end.partner);
    if (!c) return std::unexpected(c.error());
    auto u = unit(sub(*b, *a));
    if (!u) return std::unexpected(u.error());
    auto w = unit(sub(*b, *c));
    if (!w) return std::unexpected(w.error());
    // Both vectors point towards the double-bond atom, so a straight arrangement makes their dot
    // product -1. The limit of -0.999 rejects angles above roughly 177.4 degrees.
    if (dot(*w, *u) + 1.0 < 0.001) return false;
  }
  return true;
}

std::expected<bool, ConformerGenerationError> double_bond_stereo_check(
    const numeric::Points& points, const std::vector<StereoDoubleBond>& bonds) {
  for (const auto& bond : bonds) {
    if (bond.atoms.size() != 4)
      return std::unexpected(E{E::Input{"wrong controlling double-bond atom count"}});
    std::array<Vec3, 4> q;
    for (size_t k = 0; k < 4; ++k) {
      auto p = point3d_at(points, bond.atoms[k]);
      if (!p) return std::unexpected(p.error());
      q[k] = *p;
    }
    const Vec3 n1 = cross(sub(q[1], q[0]), sub(q[2], q[1])), n2 = cross(sub(q[2], q[1]), sub(q[3], q[2]));
    // gamma is the cosine of the dihedral angle, found from the normals of the two planes that
    // share the middle bond.
    const double gamma = dot(n1, n2) / std::sqrt(dot(n1, n1) * dot(n2, n2));
    double x;
    // Rounding can push gamma slightly past 1 or -1, where acos would return NaN, so the ends are
    // set by hand. x runs from -pi/2 at dihedral 0 to pi/2 at 180 degrees: a positive sign asks
    // for at least 90 degrees, a negative one for at most 90.
    if (gamma <= -1.0) {
      x = std::numbers::pi / 2;
    } else if (gamma >= 1.0) {
      x = -std::numbers::pi / 2;
    } else {
      x = std::acos(gamma) - std::numbers::pi / 2;
    }
    if (bond.sign * x < 0.0) return false;
  }
  return true;
}

std::expected<std::optional<EmbeddingFailureCause>, ConformerGenerationError> final_chirality_check(
    const numeric::Points& points, const std::vector<ChiralSet>& sets, const BoundsMatrix& bounds) {
  for (const auto& s : sets) {
    auto v = distgeom::chiral_volume(s.p1, s.p2, s.p3, s.p4, points);
    if (!v) return std::unexpected(E{E::ForceField{std::move(v).error()}});
    if (!volume_ok(*v, s)) return EmbeddingFailureCause::FinalChiralVolumes;
  }
  // The ordered set lists an atom shared by several centres once, so each pair is measured a
  // single time.
  std::set<uint64_t> atoms;
  for (const auto& s : sets) {
    if (s.centre == s.p4) continue;
    for (uint64_t a : {s.centre, s.p1, s.p2, s.p3, s.p4}) {
      if (a >= (uint64_t{1} << 31))
        return std::unexpected(E{E::Input{"chiral atom index exceeds source signed range"}});
      atoms.insert(a);
    }
  }
  for (auto a = atoms.begin(); a != atoms.end(); ++a) {
    for (auto b = std::next(a); b != atoms.end(); ++b) {
      auto pa = point3d_at(points, *a);
      if (!pa) return std::unexpected(pa.error());
      auto pb = point3d_at(points, *b);
      if (!pb) return std::unexpected(pb.error());
      const double d = norm(sub(*pa, *pb));
      auto l = bounds.lower_bound(*a, *b);
      if (!l) return std::unexpected(E{E::Bounds{std::move(l).error()}});
      auto u = bounds.upper_bound(*a, *b);
      if (!u) return std::unexpected(E{E::Bounds{std::move(u).error()}});
      // The slack on both sides is a tenth of the upper bound: with bounds 2.4 and 2.6 it is 0.26,
      // so distances from 2.14 to 2.86 pass.
      if ((d < *l && std::abs(d - *l) > 0.1 * *u) || (d > *u && std::abs(d - *u) > 0.1 * *u)) {
        return EmbeddingFailureCause::FinalChiralBounds;
      }
    }
  }
  for (const auto& s : sets) {
    if (s.centre == s.p4) continue;
    // The tolerance of 0.1 is looser than the 0.3 used in tetrahedral_volume_check, so a centre
    // may sit closer to a face here.
    auto inside = center_in_volume(points, s, 0.1);
    if (!inside) return std::unexpected(inside.error());
    if (!*inside) return EmbeddingFailureCause::FinalCenterInVolume;
  }
  return std::nullopt;
}

}  // namespace brevantis::conformers::generation
