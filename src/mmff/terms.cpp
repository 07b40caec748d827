/*
 * Computes the energy and Cartesian gradient of the MMFF terms. Each term keeps its interactions
 * in parallel columns, where one index describes one interaction, and both passes walk those
 * columns in order. Gradients are added to the caller's buffer, so several terms can share it and
 * the caller decides when to clear it. A bad index stops the pass with an error, and the
 * contributions of earlier entries then remain in the buffer. Angles are compared with their rest
 * values in degrees, while derivatives are taken per radian.
 */
#include "mmff/terms.hpp"

#include <algorithm>
#include <cmath>

namespace brevantis::mmff {

namespace {

using Kernel = ForceFieldKernelError;
using forcefield::ForceField;
using V = std::array<double, 3>;

constexpr double kStretch = 143.9325;
// Half of kStretch: the energy carries the half, and differentiating the square brings back the
// whole.
constexpr double kHalfStretch = 71.96625;
constexpr double kBend = 0.021922173386725217;
constexpr double kBendCubic = -0.006981317;
// 1.5 times kBendCubic, from differentiating x² + c·x³ into 2x·(1 + 1.5·c·x).
constexpr double kBendCubicDerivative = -0.0104719755;
constexpr double kDegrees = 57.29577951308232;
// Equals 2 · kBend · kDegrees: the 2 comes from the square, and kDegrees turns a slope per degree
// into one per radian. The stretch-bend energy uses the same number as its own factor.
constexpr double kBendDerivative = 2.5120960256267386;
constexpr double kCoulomb = 332.0716;
constexpr double kElectrostaticBuffer = 0.05;
constexpr double kOneFourScale = 0.75;
// The buffered 14-7 constants, as the doubles 1.07 - 1 and 1.12 - 1.
constexpr double kVdwDelta = 1.07 - 1.0;
constexpr double kVdwGamma = 1.12 - 1.0;
constexpr double kVdwSeven = 7.0 * 1.12;

V sub(const V& a, const V& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V add(const V& a, const V& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V scale(const V& a, double f) { return {a[0] * f, a[1] * f, a[2] * f}; }
double dot(const V& a, const V& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V cross(const V& a, const V& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double norm(const V& a) { return std::sqrt(dot(a, a)); }

// Assumes three packed coordinates per point and checks nothing, so callers test the index with
// has_row first.
V point(std::span<const double> x, size_t p) {
  const size_t o = p * 3;
  return {x[o], x[o + 1], x[o + 2]};
}

// Accumulates rather than assigns, because an atom usually takes part in several interactions.
void add_row(std::span<double> g, size_t p, const V& v) {
  const size_t o = p * 3;
  g[o] += v[0];
  g[o + 1] += v[1];
  g[o + 2] += v[2];
}

// Address checks stand in for the kernel's contract that the gradient has
// three entries for every point: a violation is a failed evaluation, not a
// write outside the buffer.
bool has_row(size_t len, int64_t index) { return index >= 0 && 3 * static_cast<size_t>(index) + 2 < len; }

// Cosine of the angle i-j-k through the positions, with the two distances.
struct AngleGeometry {
  V u, v;  // unit vectors from j
  double d_ij = 0.0, d_jk = 0.0, c = 0.0;
};

// Shared by the bend and stretch-bend terms. `grad_len` is the length of the buffer about to be
// written; energy passes the positions length, which makes the minimum below harmless.
std::expected<AngleGeometry, Kernel> angle_geometry(const EvaluationContext& ctx, uint32_t i, uint32_t j,
                                                    uint32_t k, size_t grad_len) {
  auto dij = ForceField::distance(ctx, i, j);
  if (!dij) return std::unexpected(dij.error());
  auto djk = ForceField::distance(ctx, j, k);
  if (!djk) return std::unexpected(djk.error());
  const size_t len = std::min(ctx.positions.size(), grad_len);
  if (!has_row(len, i) || !has_row(len, j) || !has_row(len, k)) return std::unexpected(Kernel::BadIndex{});
  AngleGeometry a;
  a.d_ij = *dij;
  a.d_jk = *djk;
  const V pj = point(ctx.positions, j);
  const V ri = sub(point(ctx.positions, i), pj);
  const V rk = sub(point(ctx.positions, k), pj);
  // A zero distance yields a zero vector instead of a division by zero. The cosine is then 0, so
  // energy treats the angle as 90 degrees, while the gradients skip such an entry.
  a.u = a.d_ij > 0.0 ? scale(ri, 1.0 / a.d_ij) : V{};
  a.v = a.d_jk > 0.0 ? scale(rk, 1.0 / a.d_jk) : V{};
  // Rounding can push the dot product slightly past 1, where acos would return NaN.
  a.c = std::clamp(dot(a.u, a.v), -1.0, 1.0);
  return a;
}

// T is the concrete term type, so the copy keeps its columns even though the result is held
// through the base class.
template <class T>
std::unique_ptr<ForceFieldContrib> boxed_copy(const T& t) {
  return std::make_unique<T>(t);
}

}  // namespace

// ---- bond stretch ----

void MmffBondStretchContrib::push(uint32_t a, uint32_t b, double rest, double k) {
  i.push_back(a);
  j.push_back(b);
  r0.push_back(rest);
  kb.push_back(k);
}

std::expected<double, Kernel> MmffBondStretchContrib::energy(const EvaluationContext& ctx) const {
  double sum = 0.0;
  for (size_t e = 0; e < size(); ++e) {
    auto d = ForceField::distance(ctx, i[e], j[e]);
    if (!d) return std::unexpected(d.error());
    const double dr = *d - r0[e];
    // A quartic in the stretch, with 7/3 as the last coefficient. For kb = 1 and dr = 0.1 it gives
    // 71.96625 · 0.01 · 0.823333, about 0.5925.
    sum += kHalfStretch * kb[e] * dr * dr * (1.0 - 2.0 * dr + 2.3333333333333335 * dr * dr);
  }
  return sum;
}

std::expected<void, Kernel> MmffBondStretchContrib::gradient(const EvaluationContext& ctx,
                                                             std::span<double> g) const {
  const size_t len = std::min(ctx.positions.size(), g.size());
  for (size_t e = 0; e < size(); ++e) {
    auto d = ForceField::distance(ctx, i[e], j[e]);
    if (!d) return std::unexpected(d.error());
    if (!has_row(len, i[e]) || !has_row(len, j[e])) return std::unexpected(Kernel::BadIndex{});
    // Coincident atoms have no direction to push along, so a fixed diagonal one is used. The signs
    // are opposite, so a step against the gradient separates the atoms.
    if (*d <= 0.0) {
      const double push = 0.01 * kb[e];
      add_row(g, i[e], {push, push, push});
      add_row(g, j[e], {-push, -push, -push});
      continue;
    }
    const double dr = *d - r0[e];
    // The slope dE/dr divided by the distance, because it multiplies the full difference vector
    // and not a unit vector. For kb = 1 and dr = 0.1 the slope is 143.9325 · 0.1 · 0.746667, about
    // 10.75.
    const double f = kStretch * kb[e] * dr * (1.0 - 3.0 * dr + 4.666666666666667 * dr * dr) / *d;
    const V delta = scale(sub(point(ctx.positions, i[e]), point(ctx.positions, j[e])), f);
    add_row(g, i[e], delta);
    add_row(g, j[e], scale(delta, -1.0));
  }
  return {};
}

std::unique_ptr<ForceFieldContrib> MmffBondStretchContrib::clone_box() const { return boxed_copy(*this); }

// ---- angle bend ----

void MmffAngleBendContrib::push(uint32_t a, uint32_t b, uint32_t c, bool is_lin, double theta, double k_a) {
  const size_t e = i.size();
  i.push_back(static_cast<int16_t>(a));
  j.push_back(static_cast<int16_t>(b));
  k.push_back(static_cast<int16_t>(c));
  // `linear` packs one flag per entry into 64-bit words, and a new word is added when the entry
  // number reaches a multiple of 64. Entry 64 thus opens word 1 and uses its bit 0. The word is
  // added even when the flag is clear, so every entry has a bit to read.
  if (e / 64 >= linear.size()) linear.push_back(0);
  if (is_lin) linear[e / 64] |= uint64_t{1} << (e % 64);
  theta0.push_back(theta);
  ka.push_back(k_a);
}

std::expected<double, Kernel> MmffAngleBendContrib::energy(const EvaluationContext& ctx) const {
  double sum = 0.0;
  for (size_t e = 0; e < size(); ++e) {
    auto a = angle_geometry(ctx, static_cast<uint16_t>(i[e]), static_cast<uint16_t>(j[e]),
                            static_cast<uint16_t>(k[e]), ctx.positions.size());
    if (!a) return std::unexpected(a.error());
    if (is_linear(e)) {
      // Linear centres use 1 + cos, which is zero at 180 degrees and ignores theta0.
      sum += kStretch * ka[e] * (1.0 + a->c);
    } else {
      const double dtheta = std::acos(a->c) * kDegrees - theta0[e];
      // For ka = 1 and a deviation of 10 degrees this is 0.021922 · 100 · 0.930187, about 2.039.
      sum += kBend * ka[e] * dtheta * dtheta * (1.0 + kBendCubic * dtheta);
    }
  }
  return sum;
}

std::expected<void, Kernel> MmffAngleBendContrib::gradient(const EvaluationContext& ctx,
                                                           std::span<double> g) const {
  for (size_t e = 0; e < size(); ++e) {
    auto a = angle_geometry(ctx, static_cast<uint16_t>(i[e]), static_cast<uint16_t>(j[e]),
                            static_cast<uint16_t>(k[e]), g.size());
    if (!a) return std::unexpected(a.error());
    if (a->d_ij <= 0.0 || a->d_jk <= 0.0) continue;
    const double one_minus = 1.0 - a->c * a->c;
    // The floor keeps the divisions by `s` finite when the three atoms are in line.
    const double s = std::max(one_minus > 0.0 ? std::sqrt(one_minus) : 0.0, 1e-8);
    double f;
    if (is_linear(e)) {
      // The slope of 1 + cos is -sin. The `s` here cancels against the division by `s` below, so
      // the linear form stays well behaved near 180 degrees.
      f = -kStretch * ka[e] * s;
    } else {
      const double dtheta = std::acos(a->c) * kDegrees - theta0[e];
      f = kBendDerivative * ka[e] * dtheta * (1.0 + kBendCubicDerivative * dtheta);
    }
    // The part of `v` perpendicular to `u`, divided by -s and the bond length, is the change of
    // the angle when atom i moves. `gk` is the same with the two bonds exchanged.
    const V gi = scale(sub(a->v, scale(a->u, a->c)), -f / s / a->d_ij);
    const V gk = scale(sub(a->u, scale(a->v, a->c)), -f / s / a->d_jk);
    add_row(g, static_cast<uint16_t>(i[e]), gi);
    add_row(g, static_cast<uint16_t>(k[e]), gk);
    // The centre takes the opposite of the other two rows, so the three sum to zero and the term
    // exerts no net force.
    add_row(g, static_cast<uint16_t>(j[e]), scale(add(gi, gk), -1.0));
  }
  return {};
}

std::unique_ptr<ForceFieldContrib> MmffAngleBendContrib::clone_box() const { return boxed_copy(*this); }

// ---- stretch-bend ----

void MmffStretchBendContrib::push(uint32_t a, uint32_t b, uint32_t c, double rij, double rkj, double theta,
                                  double k_ijk, double k_kji) {
  i.push_back(static_cast<int16_t>(a));
  j.push_back(static_cast<int16_t>(b));
  k.push_back(static_cast<int16_t>(c));
  r0_ij.push_back(rij);
  r0_kj.push_back(rkj);
  theta0.push_back(theta);
  kba_ijk.push_back(k_ijk);
  kba_kji.push_back(k_kji);
}

std::expected<double, Kernel> MmffStretchBendContrib::energy(const EvaluationContext& ctx) const {
  double sum = 0.0;
  for (size_t e = 0; e < size(); ++e) {
    auto a = angle_geometry(ctx, static_cast<uint16_t>(i[e]), static_cast<uint16_t>(j[e]),
                            static_cast<uint16_t>(k[e]), ctx.positions.size());
    if (!a) return std::unexpected(a.error());
    const double dtheta = std::acos(a->c) * kDegrees - theta0[e];
    // The product of the angle deviation and the weighted bond deviations, so it can be negative.
    // With a deviation of 5 degrees, one weight of 0.2 and its bond 0.1 too long, it is 2.512096 ·
    // 5 · 0.02, about 0.2512.
    sum += kBendDerivative * dtheta * (kba_ijk[e] * (a->d_ij - r0_ij[e]) + kba_kji[e] * (a->d_jk - r0_kj[e]));
  }
  return sum;
}

std::expected<void, Kernel> MmffStretchBendContrib::gradient(const EvaluationContext& ctx,
                                                             std::span<double> g) const {
  for (size_t e = 0; e < size(); ++e) {
    auto a = angle_geometry(ctx, static_cast<uint16_t>(i[e]), static_cast<uint16_t>(j[e]),
                            static_cast<uint16_t>(k[e]), g.size());
    if (!a) return std::unexpected(a.error());
    if (a->d_ij <= 0.0 || a->d_jk <= 0.0) continue;
    const double one_minus = 1.0 - a->c * a->c;
    const double sv = one_minus > 0.0 ? std::sqrt(one_minus) : 0.0;
    // The minus sign of the angle derivative is folded into the divisor, so the floor must be
    // negative too.
    const double denom = sv < 1e-8 ? -1e-8 : -sv;
    const double dtheta = std::acos(a->c) * kDegrees - theta0[e];
    // The factor that multiplies the angle derivative. kDegrees is needed because `dtheta` is in
    // degrees while the derivative below is per radian.
    const double r = kDegrees * (kba_ijk[e] * (a->d_ij - r0_ij[e]) + kba_kji[e] * (a->d_jk - r0_kj[e]));
    // Product rule: the first part turns the bond with its length fixed, the second stretches it
    // along `u` with the angle fixed.
    const V gi =
        scale(add(scale(sub(a->v, scale(a->u, a->c)), r / a->d_ij / denom), scale(a->u, kba_ijk[e] * dtheta)),
              kBendDerivative);
    const V gk =
        scale(add(scale(sub(a->u, scale(a->v, a->c)), r / a->d_jk / denom), scale(a->v, kba_kji[e] * dtheta)),
              kBendDerivative);
    add_row(g, static_cast<uint16_t>(i[e]), gi);
    add_row(g, static_cast<uint16_t>(k[e]), gk);
    add_row(g, static_cast<uint16_t>(j[e]), scale(add(gi, gk), -1.0));
  }
  return {};
}

std::unique_ptr<ForceFieldContrib> MmffStretchBendContrib::clone_box() const { return boxed_copy(*this); }

// ---- out-of-plane ----

void MmffOopContrib::push(uint32_t a, uint32_t b, uint32_t c, uint32_t d, double k_oop) {
  i.push_back(static_cast<int32_t>(a));
  j.push_back(static_cast<int32_t>(b));
  k.push_back(static_cast<int32_t>(c));
  l.push_back(static_cast<int32_t>(d));
  koop.push_back(k_oop);
}

namespace {

struct OopGeometry {
  V ji, jk, jl;  // unit vectors from the centre
  double d_ji = 0.0, d_jk = 0.0, d_jl = 0.0;
  double sin_chi = 0.0;
  bool degenerate = false;
};

// Bounds are checked for the four atoms before any coordinate is read, and the error carries the
// offending id and the buffer length.
std::expected<OopGeometry, Kernel> oop_geometry(std::span<const double> x, size_t limit,
                                                std::span<const int32_t> atoms) {
  for (int32_t a : atoms) {
    if (!has_row(limit, a)) {
      return std::unexpected(Kernel::OopAddressOutsideDefinedSource{static_cast<uint32_t>(a), limit});
    }
  }
  OopGeometry o;
  const V pj = point(x, static_cast<size_t>(atoms[1]));
  const V ri = sub(point(x, static_cast<size_t>(atoms[0])), pj);
  const V rk = sub(point(x, static_cast<size_t>(atoms[2])), pj);
  const V rl = sub(point(x, static_cast<size_t>(atoms[3])), pj);
  o.d_ji = norm(ri);
  o.d_jk = norm(rk);
  o.d_jl = norm(rl);
  // A bond this short has no usable direction. The flag lets both passes skip the entry, so it
  // adds nothing and is not an error.
  if (o.d_ji < 1e-10 || o.d_jk < 1e-10 || o.d_jl < 1e-10) {
    o.degenerate = true;
    return o;
  }
  o.ji = scale(ri, 1.0 / o.d_ji);
  o.jk = scale(rk, 1.0 / o.d_jk);
  o.jl = scale(rl, 1.0 / o.d_jl);
  V n = cross(o.jk, o.ji);
  const double nn = norm(n);
  // If the first two bonds are exactly in line, the normal stays zero, the sine is 0 and the
  // energy of the entry is zero.
  if (nn > 0.0) n = scale(n, 1.0 / nn);
  o.sin_chi = std::clamp(dot(n, o.jl), -1.0, 1.0);
  return o;
}

}  // namespace

std::expected<double, Kernel> MmffOopContrib::energy(const EvaluationContext& ctx) const {
  double sum = 0.0;
  for (size_t e = 0; e < size(); ++e) {
    const std::array<int32_t, 4> atoms{i[e], j[e], k[e], l[e]};
    auto o = oop_geometry(ctx.positions, ctx.positions.size(), atoms);
    if (!o) return std::unexpected(o.error());
    if (o->degenerate) continue;
    const double chi = std::asin(o->sin_chi) * kDegrees;
    // The angle is squared, so the side of the plane does not matter. For koop = 0.1 and 10
    // degrees this is 0.021922 · 0.1 · 100, about 0.219.
    sum += kBend * koop[e] * chi * chi;
  }
  return sum;
}

std::expected<void, Kernel> MmffOopContrib::gradient(const EvaluationContext& ctx,
                                                     std::span<double> g) const {
  for (size_t e = 0; e < size(); ++e) {
    const std::array<int32_t, 4> atoms{i[e], j[e], k[e], l[e]};
    // Tests the gradient buffer apart from the positions, which oop_geometry checks, so that the
    // reported length is that of the buffer that was too short.
    for (int32_t a : atoms) {
      if (!has_row(g.size(), a)) {
        return std::unexpected(Kernel::OopAddressOutsideDefinedSource{static_cast<uint32_t>(a), g.size()});
      }
    }
    auto o = oop_geometry(ctx.positions, ctx.positions.size(), atoms);
    if (!o) return std::unexpected(o.error());
    if (o->degenerate) continue;
    const double sin_chi = o->sin_chi;
    const double chi = std::asin(sin_chi) * kDegrees;
    const double f = kBendDerivative * koop[e] * chi;
    const double cos_theta = std::clamp(dot(o->ji, o->jk), -1.0, 1.0);
    // Floors for a nearly straight i-j-k angle and, below, for a fourth bond nearly perpendicular
    // to the plane. Both sit in denominators of `a` and `b`.
    const double s2 = std::max(1.0 - cos_theta * cos_theta, 1e-8);
    const double sin_theta = std::sqrt(s2);
    const double cc = 1.0 - sin_chi * sin_chi;
    const double cos_chi = std::max(cc > 0.0 ? std::sqrt(cc) : 0.0, 1e-8);
    const double a = 1.0 / (cos_chi * sin_theta);
    const double b = sin_chi / (cos_chi * s2);
    // `a` scales the cross product that tilts the plane or the bond, and `b` removes the part
    // caused by the change of the i-j-k angle. Swapping i and k reverses the normal, hence the
    // reversed order of the cross product in `gk`.
    const V gi =
        scale(sub(scale(cross(o->jl, o->jk), a), scale(sub(o->ji, scale(o->jk, cos_theta)), b)), f / o->d_ji);
    const V gk =
        scale(sub(scale(cross(o->ji, o->jl), a), scale(sub(o->jk, scale(o->ji, cos_theta)), b)), f / o->d_jk);
    // Unit normal over cos chi, less tan chi along the bond: moving the fourth atom along its own
    // bond leaves the angle unchanged.
    const V gl = scale(sub(scale(cross(o->jk, o->ji), a), scale(o->jl, sin_chi / cos_chi)), f / o->d_jl);
    add_row(g, static_cast<size_t>(i[e]), gi);
    add_row(g, static_cast<size_t>(k[e]), gk);
    add_row(g, static_cast<size_t>(l[e]), gl);
    add_row(g, static_cast<size_t>(j[e]), scale(add(add(gi, gk), gl), -1.0));
  }
  return {};
}

std::unique_ptr<ForceFieldContrib> MmffOopContrib::clone_box() const { return boxed_copy(*this); }

// ---- torsion ----

void MmffTorsionContrib::push(uint32_t a, uint32_t b, uint32_t c, uint32_t d, double v1, double v2,
                              double v3) {
  atom1.push_back(static_cast<int16_t>(a));
  atom2.push_back(static_cast<int16_t>(b));
  atom3.push_back(static_cast<int16_t>(c));
  atom4.push_back(static_cast<int16_t>(d));
  V1.push_back(v1);
  V2.push_back(v2);
  V3.push_back(v3);
}

namespace {

std::expected<void, Kernel> check_torsion_rows(std::span<const int16_t> atoms, size_t len) {
  for (int16_t a : atoms) {
    // Here the index stays signed, so an id above 32767, stored as a negative number, is refused
    // and reported as stored.
    if (!has_row(len, a)) return std::unexpected(Kernel::TorsionAddressOutsideDefinedSource{a, len});
  }
  return {};
}

}  // namespace

std::expected<double, Kernel> MmffTorsionContrib::energy(const EvaluationContext& ctx) const {
  double sum = 0.0;
  const auto x = ctx.positions;
  for (size_t e = 0; e < size(); ++e) {
    const std::array<int16_t, 4> atoms{atom1[e], atom2[e], atom3[e], atom4[e]};
    if (auto ok = check_torsion_rows(atoms, x.size()); !ok) return std::unexpected(ok.error());
    const V pi = point(x, static_cast<size_t>(atoms[0])), pj = point(x, static_cast<size_t>(atoms[1]));
    const V pk = point(x, static_cast<size_t>(atoms[2])), pl = point(x, static_cast<size_t>(atoms[3]));
    const V t1 = cross(sub(pi, pj), sub(pk, pj));
    const V t2 = cross(sub(pj, pk), sub(pl, pk));
    const double n1 = norm(t1), n2 = norm(t2);
    double c = 0.0;
    // When three consecutive atoms are in line a normal vanishes and the dihedral is undefined.
    // The cosine then stays 0, which gives the energy of a 90 degree dihedral.
    if (n1 >= 1e-10 && n2 >= 1e-10) c = std::clamp(dot(t1, t2) / (n1 * n2), -1.0, 1.0);
    const double cos2 = 2.0 * c * c - 1.0;
    // Multiple-angle identities avoid calling acos. At cosine 1 the energy is V1 + V3, at -1 it is
    // 0, and at 0 it is V1/2 + V2 + V3/2.
    const double cos3 = c * (2.0 * cos2 - 1.0);
    sum += 0.5 * (V1[e] * (1.0 + c) + V2[e] * (1.0 - cos2) + V3[e] * (1.0 + cos3));
  }
  return sum;
}

std::expected<void, Kernel> MmffTorsionContrib::gradient(const EvaluationContext& ctx,
                                                         std::span<double> g) const {
  for (size_t e = 0; e < size(); ++e) {
    const std::array<int16_t, 4> atoms{atom1[e], atom2[e], atom3[e], atom4[e]};
    if (auto ok = check_torsion_rows(atoms, g.size()); !ok) return std::unexpected(ok.error());
    if (auto ok = check_torsion_rows(atoms, ctx.positions.size()); !ok) return std::unexpected(ok.error());
    const auto tc = forcefield::geometry::torsion_cosine(
        ctx.positions, static_cast<uint32_t>(atoms[0]), static_cast<uint32_t>(atoms[1]),
        static_cast<uint32_t>(atoms[2]), static_cast<uint32_t>(atoms[3]));
    const double c = tc.cos_phi;
    const double sin_sq = 1.0 - c * c;
    const double sin_phi = sin_sq > 0.0 ? std::sqrt(sin_sq) : 0.0;
    const double sin2 = 2.0 * sin_phi * c;
    // sin 3φ = 3 sin φ - 4 sin³ φ, with `sin_sq` supplying the square.
    const double sin3 = 3.0 * sin_phi - 4.0 * sin_phi * sin_sq;
    // At 0 or 180 degrees the sine is near 0 but the cosine is near ±1. The numerator below is
    // also near 0 there, so dividing by the cosine gives a small finite value instead of 0/0.
    const double q = sin_phi < 1e-10 ? c : sin_phi;
    // The slope of the energy with respect to cos φ, that is -dE/dφ over sin φ. With only V2 = 1
    // and a cosine of 0.5 the result is -1, matching the derivative of 1 - cos² φ.
    const double s = -0.5 * (2.0 * V2[e] * sin2 - V1[e] * sin_phi - 3.0 * V3[e] * sin3) / q;
    auto ok = torsion_angle::add_torsion_gradient(
        tc.r1, tc.r2, tc.r3, tc.r4, tc.u1, tc.u2, g, g.size() / 3, static_cast<uint32_t>(atoms[0]),
        static_cast<uint32_t>(atoms[1]), static_cast<uint32_t>(atoms[2]), static_cast<uint32_t>(atoms[3]),
        tc.d1, tc.d2, s, c);
    if (!ok) {
      // The error holds a position from 0 to 3, which is mapped back to the atom id here.
      return std::unexpected(
          Kernel::TorsionAddressOutsideDefinedSource{atoms[ok.error().position], g.size()});
    }
  }
  return {};
}

std::unique_ptr<ForceFieldContrib> MmffTorsionContrib::clone_box() const { return boxed_copy(*this); }

namespace torsion_angle {

std::expected<void, TorsionGradientRowError> add_torsion_gradient(const Row& r1, const Row& r2, const Row& r3,
                                                                  const Row& r4, const Row& n1, const Row& n2,
                                                                  std::span<double> grad, size_t rows,
                                                                  uint32_t i, uint32_t j, uint32_t k,
                                                                  uint32_t l, double d1, double d2, double s,
                                                                  double cos_phi) {
  const std::array<uint32_t, 4> atoms{i, j, k, l};
  // The caller's row count is capped by what the buffer holds, and all four rows are checked
  // before the first write, so a failure changes nothing in `grad`.
  const size_t usable = std::min(rows, grad.size() / 3);
  for (uint8_t p = 0; p < 4; ++p) {
    if (atoms[p] >= usable) return std::unexpected(TorsionGradientRowError{p, atoms[p], rows});
  }
  // How the cosine changes with each plane normal: the other unit normal less its part along this
  // one, over the length of this one. `d1` and `d2` must therefore be nonzero.
  const V a = scale(sub(n2, scale(n1, cos_phi)), 1.0 / d1);
  const V b = scale(sub(n1, scale(n2, cos_phi)), 1.0 / d2);
  // The chain rule carries those two vectors to the atoms through cross products with the bond
  // vectors. The end atoms touch one plane each and the middle atoms both, and the four rows
  // cancel in total.
  add_row(grad, i, scale(cross(r2, a), s));
  add_row(grad, j, scale(add(cross(a, sub(r2, r1)), cross(r4, b)), s));
  add_row(grad, k, scale(add(cross(a, r1), cross(b, sub(r4, r3))), s));
  add_row(grad, l, scale(cross(b, r3), s));
  return {};
}

}  // namespace torsion_angle

// ---- non-bonded ----

void MmffNonbondedContrib::push(uint32_t a, uint32_t b, uint8_t kind, double rs, double eps, double q,
                                uint8_t one_four, uint8_t code) {
  atom1.push_back(static_cast<int16_t>(a));
  atom2.push_back(static_cast<int16_t>(b));
  kinds.push_back(kind);
  r_star.push_back(rs);
  epsilon.push_back(eps);
  charge_term.push_back(q);
  is_1_4.push_back(one_four);
  dielectric_code.push_back(code);
}

namespace {

double seventh(double x) {
  const double x2 = x * x;
  return x2 * x2 * x2 * x;
}

double vdw_energy(double r, double rs, double eps) {
  // The buffer added to `r` keeps the ratio finite at zero distance, where it is 1.07/0.07 for a
  // nonzero `rs`. At r = rs both ratios are 1 and the energy is -eps.
  const double t1 = 1.07 * rs / (r + kVdwDelta * rs);
  const double rs7 = seventh(rs);
  const double t2 = 1.12 * rs7 / (seventh(r) + kVdwGamma * rs7);
  return eps * seventh(t1) * (t2 - 2.0);
}

double coulomb_energy(double r, double q, uint8_t code, bool one_four) {
  const double rb = r + kElectrostaticBuffer;
  // Code 2 divides by the buffered distance squared, and other codes by the distance itself. With
  // q = 0.01 and r = 1.95 the buffered distance is 2, giving about 1.660, or 0.830 for code 2; a
  // 1-4 pair keeps three quarters of that.
  double e = kCoulomb * q / (code == 2 ? rb * rb : rb);
  if (one_four) e *= kOneFourScale;
  return e;
}

// dE/dR of the Coulomb form.
double coulomb_derivative(double r, double q, uint8_t code, bool one_four) {
  const double rb = r + kElectrostaticBuffer;
  const double n = code == 2 ? 2.0 : 1.0;
  // One more power of the buffered distance than the energy, times the exponent `n`. Dielectric
  // choice and 1-4 scaling must stay in step with coulomb_energy, or the gradient no longer
  // matches it.
  double w = -n * kCoulomb * q / (rb * (code == 2 ? rb * rb : rb));
  if (one_four) w *= kOneFourScale;
  return w;
}

}  // namespace

std::expected<double, Kernel> MmffNonbondedContrib::energy(const EvaluationContext& ctx) const {
  double sum = 0.0;
  for (size_t e = 0; e < size(); ++e) {
    auto r = ForceField::distance(ctx, static_cast<uint16_t>(atom1[e]), static_cast<uint16_t>(atom2[e]));
    if (!r) return std::unexpected(r.error());
    if (kinds[e] & kVdw) sum += vdw_energy(*r, r_star[e], epsilon[e]);
    if (kinds[e] & kElectrostatic)
      sum += coulomb_energy(*r, charge_term[e], dielectric_code[e], is_1_4[e] != 0);
  }
  return sum;
}

std::expected<void, Kernel> MmffNonbondedContrib::gradient(const EvaluationContext& ctx,
                                                           std::span<double> g) const {
  const size_t len = std::min(ctx.positions.size(), g.size());
  for (size_t e = 0; e < size(); ++e) {
    const int16_t a = atom1[e], b = atom2[e];
    auto r = ForceField::distance(ctx, static_cast<uint16_t>(a), static_cast<uint16_t>(b));
    if (!r) return std::unexpected(r.error());
    if (!has_row(len, a) || !has_row(len, b)) return std::unexpected(Kernel::BadIndex{});
    const double R = *r;
    // Gives coincident atoms a fixed opposite push, as in the bond stretch. With r_star = 3 and
    // both parts set it is 0.03 + 0.02 = 0.05 on each axis.
    if (R <= 0.0) {
      double push = 0.0;
      if (kinds[e] & kVdw) push += 0.01 * r_star[e];
      if (kinds[e] & kElectrostatic) push += 0.02;
      add_row(g, static_cast<size_t>(a), {push, push, push});
      add_row(g, static_cast<size_t>(b), {-push, -push, -push});
      continue;
    }
    double f = 0.0;
    if (kinds[e] & kVdw) {
      const double rs = r_star[e];
      const double rho = R / rs;
      const double A = 1.07 / (rho + kVdwDelta);
      const double G = seventh(rho) + kVdwGamma;
      const double rho6 = seventh(rho) / rho;
      // Works in the reduced distance R/rs, so one division by `rs` restores the slope per unit of
      // distance. The bracket is the product rule over the repulsive ratio and the 7th-power
      // ratio, and the last division by R prepares it for the full difference vector.
      f += (epsilon[e] / rs) * seventh(A) *
           ((14.0 - kVdwSeven / G) / (rho + kVdwDelta) - kVdwSeven * rho6 / (G * G)) / R;
    }
    if (kinds[e] & kElectrostatic)
      f += coulomb_derivative(R, charge_term[e], dielectric_code[e], is_1_4[e] != 0) / R;
    const V delta = scale(
        sub(point(ctx.positions, static_cast<size_t>(a)), point(ctx.positions, static_cast<size_t>(b))), f);
    add_row(g, static_cast<size_t>(a), delta);
    add_row(g, static_cast<size_t>(b), scale(delta, -1.0));
  }
  return {};
}

std::unique_ptr<ForceFieldContrib> MmffNonbondedContrib::clone_box() const { return boxed_copy(*this); }

// ---- stand-alone electrostatics ----

std::expected<double, Kernel> MmffEleContrib::energy(const EvaluationContext& ctx) const {
  double sum = 0.0;
  const auto& c = columns;
  for (size_t e = 0; e < size(); ++e) {
    auto r = ForceField::distance(ctx, c.first[e], c.second[e]);
    if (!r) return std::unexpected(r.error());
    sum += coulomb_energy(*r, c.value[e], c.dielectric[e], c.is_1_4[e] != 0);
  }
  return sum;
}

std::expected<void, Kernel> MmffEleContrib::gradient(const EvaluationContext& ctx,
                                                     std::span<double> g) const {
  const auto& c = columns;
  const size_t len = std::min(ctx.positions.size(), g.size());
  // Points may be more than three numbers apart here, and a dimension of 0 counts as 3. Only the
  // first three coordinates of a point are read and written, so with dimension 4 atom 2 uses
  // entries 8 to 10 and entry 11 is left alone.
  const size_t stride = ctx.dimension == 0 ? 3 : ctx.dimension;
  for (size_t e = 0; e < size(); ++e) {
    const size_t a = c.first[e], b = c.second[e];
    auto r = ForceField::distance(ctx, c.first[e], c.second[e]);
    if (!r) return std::unexpected(r.error());
    if (stride * a + 2 >= len || stride * b + 2 >= len) return std::unexpected(Kernel::BadIndex{});
    if (*r <= 0.0) {
      // Same size of push as the electrostatic part of the combined term uses for coincident
      // atoms.
      for (size_t d = 0; d < 3; ++d) {
        g[stride * a + d] += 0.02;
        g[stride * b + d] -= 0.02;
      }
      continue;
    }
    const double w = coulomb_derivative(*r, c.value[e], c.dielectric[e], c.is_1_4[e] != 0) / *r;
    for (size_t d = 0; d < 3; ++d) {
      const double delta = w * (ctx.positions[stride * a + d] - ctx.positions[stride * b + d]);
      g[stride * a + d] += delta;
      g[stride * b + d] -= delta;
    }
  }
  return {};
}

std::unique_ptr<ForceFieldContrib> MmffEleContrib::clone_box() const { return boxed_copy(*this); }

}  // namespace brevantis::mmff
