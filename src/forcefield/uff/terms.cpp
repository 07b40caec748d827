/*
 * Computes the energy and Cartesian gradient of the bond, angle, torsion, inversion and van der
 * Waals terms. A term reads its points by index from the context's flat coordinates, reduces them
 * to a distance or a cosine and evaluates a closed formula there. Its gradient carries the
 * formula's derivative back to the atoms by the chain rule and adds to the shared array, so terms
 * accumulate and errors return before anything is added. Within a term the atoms' shares cancel,
 * so it exerts no net force. Energy and gradient mirror each other and have to be changed
 * together.
 */
#include "forcefield/uff/terms.hpp"

#include <algorithm>
#include <cmath>

#include "model/vector3.hpp"

namespace brevantis::forcefield::uff {

namespace {

using Kernel = ForceFieldKernelError;
using model::vec::Vector3;
namespace vec = model::vec;

Vector3 point(std::span<const double> x, uint32_t p) {
  const size_t o = static_cast<size_t>(p) * 3;
  return {x[o], x[o + 1], x[o + 2]};
}

void add(std::span<double> g, uint32_t p, const Vector3& v, double f = 1.0) {
  const size_t o = static_cast<size_t>(p) * 3;
  for (size_t k = 0; k < 3; ++k) g[o + k] += f * v[k];
}

// The bond-angle energy of a form at cos(theta), without ka for the
// correction that keeps the forms of order 1-4 away from small angles.
std::expected<double, Kernel> angle_energy(const UffAngleBendContrib& t, double cos_theta) {
  const double sin_sq = 1.0 - cos_theta * cos_theta;
  const double cos_2theta = cos_theta * cos_theta - sin_sq;
  double c_n;
  // Except in order 0, c_n stands for cos(n theta), and ka (1 - c_n) / n^2 is zero at the favoured
  // angle. Order 3 at 120 degrees: cos_theta -0.5, sin_sq 0.75, c_n = -0.5 * (0.25 - 2.25) = 1, so
  // the energy is 0; at 90 degrees c_n = 0 and it is ka / 9. Order 1 flips the sign, which puts
  // its minimum at 180 degrees.
  switch (t.order) {
    case 0:
      return t.force_constant * (t.c0 + t.c1 * cos_theta + t.c2 * cos_2theta);
    case 1:
      c_n = -cos_theta;
      break;
    case 2:
      c_n = cos_2theta;
      break;
    case 3:
      c_n = cos_theta * (cos_theta * cos_theta - 3.0 * sin_sq);
      break;
    case 4:
      c_n = sin_sq * sin_sq - 6.0 * cos_theta * cos_theta * sin_sq +
            cos_theta * cos_theta * cos_theta * cos_theta;
      break;
    default:
      return std::unexpected(Kernel::AngleBadOrder{t.order});
  }
  const double n = t.order;
  double e = t.force_constant * (1.0 - c_n) / (n * n);
  // 0.866 is about the cosine of 30 degrees. Orders 2 to 4 also have a minimum at 0 degrees, where
  // cos(n theta) is 1 again; this addition grows as the angle closes and raises the energy there.
  // Order 0 has returned above without it.
  if (cos_theta > 0.866) e += std::exp(-20.0 * (std::acos(cos_theta) - t.theta0 + 0.25));
  return e;
}

std::expected<double, Kernel> angle_energy_derivative(const UffAngleBendContrib& t, double cos_theta,
                                                      double sin_theta) {
  const double ka = t.force_constant;
  const double sin_sq = sin_theta * sin_theta;
  double d;
  // `d` is sin(n theta), negated for order 1, so ka / n * d is the slope of the energy in theta.
  // Order 3 at 90 degrees gives (3 - 4) * 1 = -1 and a slope of -ka / 3: the energy falls as the
  // angle opens towards 120.
  switch (t.order) {
    case 0:
      return -ka * (t.c1 * sin_theta + 2.0 * t.c2 * (2.0 * sin_theta * cos_theta));
    case 1:
      d = -sin_theta;
      break;
    case 2:
      d = 2.0 * sin_theta * cos_theta;
      break;
    case 3:
      d = (3.0 - 4.0 * sin_sq) * sin_theta;
      break;
    case 4:
      d = (4.0 - 8.0 * sin_sq) * cos_theta * sin_theta;
      break;
    default:
      return std::unexpected(Kernel::AngleBadOrder{t.order});
  }
  double de = ka / t.order * d;
  // Cutoff and exponent repeat those in angle_energy, and -20 is the exponent's own derivative; if
  // they differed, a minimiser would follow a slope that is not the energy's.
  if (cos_theta > 0.866) de += -20.0 * std::exp(-20.0 * (std::acos(cos_theta) - t.theta0 + 0.25));
  return de;
}

// Both torsion methods call this first, which is why the default branch of their switches can
// stand for order 6.
std::expected<void, Kernel> check_torsion_order(uint32_t order) {
  if (order != 2 && order != 3 && order != 6) return std::unexpected(Kernel::TorsionBadOrder{order});
  return {};
}

}  // namespace

std::expected<double, ForceFieldKernelError> UffBondStretchContrib::energy(
    const EvaluationContext& ctx) const {
  auto d = ForceField::distance(ctx, idx1, idx2);
  if (!d) return std::unexpected(std::move(d.error()));
  // With rest length 1.5, distance 1.6 and constant 700 the energy is 0.5 * 700 * 0.01 = 3.5, and
  // the gradient on each atom has length 700 * 0.1 = 70.
  const double delta = *d - rest_length;
  return 0.5 * force_constant * delta * delta;
}

std::expected<void, ForceFieldKernelError> UffBondStretchContrib::gradient(const EvaluationContext& ctx,
                                                                           std::span<double> grad) const {
  auto d = ForceField::distance(ctx, idx1, idx2);
  if (!d) return std::unexpected(std::move(d.error()));
  const Vector3 diff = vec::sub(point(ctx.positions, idx1), point(ctx.positions, idx2));
  // Coincident points get a fixed push apart instead of a division by zero.
  const Vector3 g = *d > 0.0 ? vec::scaled(diff, force_constant * (*d - rest_length) / *d)
                             : Vector3{force_constant * 0.01, force_constant * 0.01, force_constant * 0.01};
  add(grad, idx1, g);
  add(grad, idx2, g, -1.0);
  return {};
}

std::unique_ptr<ForceFieldContrib> UffBondStretchContrib::clone_box() const {
  return std::make_unique<UffBondStretchContrib>(*this);
}

std::expected<double, ForceFieldKernelError> UffAngleBendContrib::energy(const EvaluationContext& ctx) const {
  auto d1 = ForceField::distance(ctx, idx1, idx2);
  if (!d1) return std::unexpected(std::move(d1.error()));
  auto d2 = ForceField::distance(ctx, idx2, idx3);
  if (!d2) return std::unexpected(std::move(d2.error()));
  // An end on the vertex leaves the angle undefined; it counts as 90
  // degrees, as a vanishing torsion normal does, instead of a NaN.
  if (*d1 <= 0.0 || *d2 <= 0.0) return angle_energy(*this, 0.0);
  const Vector3 pj = point(ctx.positions, idx2);
  const Vector3 r1 = vec::sub(point(ctx.positions, idx1), pj);
  const Vector3 r2 = vec::sub(point(ctx.positions, idx3), pj);
  // Rounding can push the quotient for parallel arms just past 1, and the acos in angle_energy
  // would then return NaN.
  const double cos_theta = std::clamp(vec::dot(r1, r2) / (*d1 * *d2), -1.0, 1.0);
  return angle_energy(*this, cos_theta);
}

std::expected<void, ForceFieldKernelError> UffAngleBendContrib::gradient(const EvaluationContext& ctx,
                                                                         std::span<double> grad) const {
  auto d1 = ForceField::distance(ctx, idx1, idx2);
  if (!d1) return std::unexpected(std::move(d1.error()));
  auto d2 = ForceField::distance(ctx, idx2, idx3);
  if (!d2) return std::unexpected(std::move(d2.error()));
  // With an end on the vertex the angle has no direction to change in
  // (its form is still checked); the bond terms part the points.
  if (*d1 <= 0.0 || *d2 <= 0.0) {
    if (auto de = angle_energy_derivative(*this, 0.0, 1.0); !de)
      return std::unexpected(std::move(de.error()));
    return {};
  }
  const Vector3 pj = point(ctx.positions, idx2);
  const Vector3 u1 = vec::scaled(vec::sub(point(ctx.positions, idx1), pj), 1.0 / *d1);
  const Vector3 u2 = vec::scaled(vec::sub(point(ctx.positions, idx3), pj), 1.0 / *d2);
  const double cos_theta = std::clamp(vec::dot(u1, u2), -1.0, 1.0);
  // The floor keeps the division by sin_theta finite for a straight or folded angle. There u2 - u1
  // * cos_theta vanishes as well, so `a` and `b` go to zero with it.
  const double sin_theta = std::max(std::sqrt(1.0 - cos_theta * cos_theta), 1e-8);
  auto de = angle_energy_derivative(*this, cos_theta, sin_theta);
  if (!de) return std::unexpected(std::move(de.error()));
  // Moving an end changes theta by -a / sin_theta (or -b), so `f` gathers the shared factor, and
  // the vertex takes the opposite of what both ends receive.
  const double f = *de / sin_theta;
  const Vector3 a = vec::scaled(vec::sub(u2, vec::scaled(u1, cos_theta)), 1.0 / *d1);
  const Vector3 b = vec::scaled(vec::sub(u1, vec::scaled(u2, cos_theta)), 1.0 / *d2);
  add(grad, idx1, a, -f);
  add(grad, idx3, b, -f);
  add(grad, idx2, Vector3{a[0] + b[0], a[1] + b[1], a[2] + b[2]}, f);
  return {};
}

std::unique_ptr<ForceFieldContrib> UffAngleBendContrib::clone_box() const {
  return std::make_unique<UffAngleBendContrib>(*this);
}

std::expected<double, ForceFieldKernelError> UffTorsionContrib::energy(const EvaluationContext& ctx) const {
  if (auto ok = check_torsion_order(order); !ok) return std::unexpected(std::move(ok.error()));
  const Vector3 p1 = point(ctx.positions, idx1), p2 = point(ctx.positions, idx2);
  const Vector3 p3 = point(ctx.positions, idx3), p4 = point(ctx.positions, idx4);
  // Normals of the planes 1-2-3 and 2-3-4, with operands ordered so that a cis arrangement gives
  // cos_phi = 1 and a trans one -1.
  const Vector3 t1 = vec::cross(vec::sub(p1, p2), vec::sub(p3, p2));
  const Vector3 t2 = vec::cross(vec::sub(p2, p3), vec::sub(p4, p3));
  const double l1 = vec::length(t1), l2 = vec::length(t2);
  // A vanishing normal leaves the dihedral undefined; it counts as 90 degrees.
  const double cos_phi =
      (l1 < 1e-10 || l2 < 1e-10) ? 0.0 : std::clamp(vec::dot(t1, t2) / (l1 * l2), -1.0, 1.0);
  const double s2 = 1.0 - cos_phi * cos_phi;
  double cos_n;
  // cos(n phi) is written in cos_phi and its squared sine, so the sign of phi is not needed. Order
  // 3 with cos_term -1: at 60 degrees cos_phi is 0.5, s2 is 0.75 and cos_n = 0.5 * (0.25 - 2.25) =
  // -1, so the energy is 0; at 0 degrees cos_n is 1 and the energy is the full force_constant.
  switch (order) {
    case 2:
      cos_n = 1.0 - 2.0 * s2;
      break;
    case 3:
      cos_n = cos_phi * (cos_phi * cos_phi - 3.0 * s2);
      break;
    default:
      cos_n = 1.0 + s2 * (-18.0 + 48.0 * s2 - 32.0 * s2 * s2);
      break;
  }
  return force_constant / 2.0 * (1.0 - cos_term * cos_n);
}

std::expected<void, ForceFieldKernelError> UffTorsionContrib::gradient(const EvaluationContext& ctx,
                                                                       std::span<double> grad) const {
  if (auto ok = check_torsion_order(order); !ok) return std::unexpected(std::move(ok.error()));
  const geometry::TorsionCosine t = geometry::torsion_cosine(ctx.positions, idx1, idx2, idx3, idx4);
  const double c = t.cos_phi;
  const double sin_sq = 1.0 - c * c;
  const double sin_phi = sin_sq > 0.0 ? std::sqrt(sin_sq) : 0.0;
  double sin_n;
  switch (order) {
    case 2:
      sin_n = 2.0 * sin_phi * c;
      break;
    case 3:
      sin_n = (3.0 - 4.0 * sin_sq) * sin_phi;
      break;
    default:
      sin_n = (32.0 * sin_sq * sin_sq - 32.0 * sin_sq + 6.0) * c * sin_phi;
      break;
  }
  // All three forms of sin_n carry a factor sin_phi, so the numerator vanishes for a planar
  // torsion. Dividing by cos_phi, then about 1 or -1, gives nearly zero instead of 0 / 0.
  const double denom = sin_phi < 1e-10 ? c : sin_phi;
  // `f` is the derivative of the energy by cos_phi: the slope in phi, force_constant / 2 *
  // cos_term * n * sin(n phi), divided by -sin_phi.
  const double f = -force_constant / 2.0 * cos_term * order * sin_n / denom;
  const Vector3 a = vec::scaled(vec::sub(t.u2, vec::scaled(t.u1, c)), 1.0 / t.d1);
  const Vector3 b = vec::scaled(vec::sub(t.u1, vec::scaled(t.u2, c)), 1.0 / t.d2);
  // The shares in `a` cancel over atoms 1 to 3 and those in `b` over atoms 2 to 4, for instance r2
  // x a + (r1 - r2) x a + a x r1 = 0. Swapping the operands of one cross product would break this
  // balance.
  const Vector3 g1 = vec::cross(t.r2, a);
  const Vector3 g2a = vec::cross(vec::sub(t.r1, t.r2), a);
  const Vector3 g2b = vec::cross(t.r4, b);
  const Vector3 g3a = vec::cross(a, t.r1);
  const Vector3 g3b = vec::cross(vec::sub(t.r3, t.r4), b);
  const Vector3 g4 = vec::cross(b, t.r3);
  add(grad, idx1, g1, f);
  add(grad, idx2, Vector3{g2a[0] + g2b[0], g2a[1] + g2b[1], g2a[2] + g2b[2]}, f);
  add(grad, idx3, Vector3{g3a[0] + g3b[0], g3a[1] + g3b[1], g3a[2] + g3b[2]}, f);
  add(grad, idx4, g4, f);
  return {};
}

std::unique_ptr<ForceFieldContrib> UffTorsionContrib::clone_box() const {
  return std::make_unique<UffTorsionContrib>(*this);
}

std::expected<UffInversionContrib, ForceFieldIndexError> UffInversionContrib::new_(
    uint64_t n, uint32_t idx1, uint32_t idx2, uint32_t idx3, uint32_t idx4, uint8_t centre_atomic_number,
    bool carbonyl) {
  const std::array<uint32_t, 4> idx{idx1, idx2, idx3, idx4};
  for (size_t k = 0; k < 4; ++k) {
    if (idx[k] >= n) {
      return std::unexpected(
          ForceFieldIndexError::IndexOutOfRange{static_cast<TorsionTermArgument>(k), idx[k], n});
    }
  }
  UffInversionContrib t;
  t.idx1 = idx1;
  t.idx2 = idx2;
  t.idx3 = idx3;
  t.idx4 = idx4;
  // For carbon, nitrogen and oxygen the energy becomes k (1 - s): zero with atom idx4 in the plane
  // of the other three, and k with it straight above the centre. Through the division by 3, three
  // such terms on one centre add up to a constant of 6, or 50 for a carbonyl.
  if (centre_atomic_number >= 6 && centre_atomic_number <= 8) {
    t.c0 = 1.0;
    t.c1 = -1.0;
    t.c2 = 0.0;
    t.force_constant = carbonyl ? 50.0 / 3.0 : 6.0 / 3.0;
    return t;
  }
  double omega0;
  switch (centre_atomic_number) {
    case 15:
      omega0 = 1.47364955529964;
      break;
    case 33:
      omega0 = 1.5179739369832883;
      break;
    case 51:
      omega0 = 1.5307357844738707;
      break;
    case 83:
      omega0 = 1.5707963267948966;
      break;
    default:
      omega0 = 0.017453292519943295;
      break;
  }
  // These coefficients make the energy 2k (s - cos(omega0))^2, which is zero at s = cos(omega0)
  // and 22 / 3 in the plane, where s = 1. For bismuth cos(omega0) is practically 0, so c0 = 1, c1
  // = 0 and k = 22 / 2 / 3 = 3.667, and the planar energy is 2 * 3.667 = 7.333.
  t.c2 = 1.0;
  t.c1 = -4.0 * std::cos(omega0);
  t.c0 = -(std::cos(2.0 * omega0) + t.c1 * std::cos(omega0));
  t.force_constant = 22.0 / (t.c0 + t.c1 + t.c2) / 3.0;
  return t;
}

std::expected<double, ForceFieldKernelError> UffInversionContrib::energy(const EvaluationContext& ctx) const {
  return inversion::inversion_energy(*this, ctx.positions);
}

std::expected<void, ForceFieldKernelError> UffInversionContrib::gradient(const EvaluationContext& ctx,
                                                                         std::span<double> grad) const {
  inversion::add_inversion_gradient(*this, ctx.positions, grad);
  return {};
}

std::unique_ptr<ForceFieldContrib> UffInversionContrib::clone_box() const {
  return std::make_unique<UffInversionContrib>(*this);
}

namespace inversion {

double inversion_energy(const UffInversionContrib& t, std::span<const double> x) {
  const Vector3 pj = point(x, t.idx2);
  const Vector3 r_ji = vec::sub(point(x, t.idx1), pj);
  const Vector3 r_jk = vec::sub(point(x, t.idx3), pj);
  const Vector3 r_jl = vec::sub(point(x, t.idx4), pj);
  // Stays 0 when an arm has no length or the first three atoms are collinear, the same value as
  // for atom idx4 lying in the plane; s is then 1, which for carbon means no energy.
  double cos_y = 0.0;
  const double ji_sq = vec::dot(r_ji, r_ji), jk_sq = vec::dot(r_jk, r_jk);
  if (ji_sq >= 1e-16 && jk_sq >= 1e-16) {
    const Vector3 n = vec::scaled(vec::cross(r_ji, r_jk), 1.0 / std::sqrt(ji_sq * jk_sq));
    const double jl_sq = vec::dot(r_jl, r_jl), n_sq = vec::dot(n, n);
    if (jl_sq >= 1e-16 && n_sq >= 1e-16) cos_y = vec::dot(n, r_jl) / std::sqrt(n_sq * jl_sq);
  }
  const double s_sq = 1.0 - cos_y * cos_y;
  const double s = s_sq > 0.0 ? std::sqrt(s_sq) : 0.0;
  return t.force_constant * (t.c0 + t.c1 * s + t.c2 * (2.0 * s * s - 1.0));
}

void add_inversion_gradient(const UffInversionContrib& t, std::span<const double> x, std::span<double> grad) {
  const Vector3 pj = point(x, t.idx2);
  Vector3 r_ji = vec::sub(point(x, t.idx1), pj);
  Vector3 r_jk = vec::sub(point(x, t.idx3), pj);
  Vector3 r_jl = vec::sub(point(x, t.idx4), pj);
  const double d_ji = vec::length(r_ji), d_jk = vec::length(r_jk), d_jl = vec::length(r_jl);
  if (d_ji < 1e-10 || d_jk < 1e-10 || d_jl < 1e-10) return;
  r_ji = vec::scaled(r_ji, 1.0 / d_ji);
  r_jk = vec::scaled(r_jk, 1.0 / d_jk);
  r_jl = vec::scaled(r_jl, 1.0 / d_jl);
  // The operands stand the other way round than in inversion_energy. The energy uses only the
  // square of cos_y, but here its sign has to agree with the cross products below: c_ki is this
  // same normal before scaling.
  Vector3 n = vec::cross(r_jk, r_ji);
  const double n_len = vec::length(n);
  // Collinear I, J, K leave no plane: the energy is flat there, and so is
  // the gradient this term reports.
  if (n_len < 1e-10) return;
  n = vec::scaled(n, 1.0 / n_len);
  const double cos_y = std::clamp(vec::dot(n, r_jl), -1.0, 1.0);
  // With idx4 on the normal sin_y would be 0, and both term1 and term2 lead to a division by it.
  const double sin_y = std::max(std::sqrt(1.0 - cos_y * cos_y), 1e-8);
  const double cos_theta = std::clamp(vec::dot(r_ji, r_jk), -1.0, 1.0);
  const double sin_theta_sq = 1.0 - cos_theta * cos_theta;
  const double sin_theta = std::max(std::sqrt(sin_theta_sq), 1e-8);
  // Slope in W, the angle of the idx4 arm out of the plane, with sin W = cos_y and cos W = sin_y;
  // the energy then reads k (c0 + c1 cos W + c2 cos 2W). It is zero for a planar centre because
  // cos_y is.
  const double de_dw = -t.force_constant * (t.c1 * cos_y + 4.0 * t.c2 * cos_y * sin_y);
  const double term1 = sin_y * sin_theta;
  const double term2 = cos_y / (sin_y * sin_theta_sq);
  Vector3 tg_i, tg_k, tg_l;
  const Vector3 c_lk = vec::cross(r_jl, r_jk), c_il = vec::cross(r_ji, r_jl), c_ki = vec::cross(r_jk, r_ji);
  for (size_t k = 0; k < 3; ++k) {
    tg_i[k] = (c_lk[k] / term1 - (r_ji[k] - r_jk[k] * cos_theta) * term2) / d_ji;
    tg_k[k] = (c_il[k] / term1 - (r_jk[k] - r_ji[k] * cos_theta) * term2) / d_jk;
    tg_l[k] = (c_ki[k] / term1 - r_jl[k] * cos_y / sin_y) / d_jl;
  }
  add(grad, t.idx1, tg_i, de_dw);
  add(grad, t.idx3, tg_k, de_dw);
  add(grad, t.idx4, tg_l, de_dw);
  add(grad, t.idx2,
      Vector3{tg_i[0] + tg_k[0] + tg_l[0], tg_i[1] + tg_k[1] + tg_l[1], tg_i[2] + tg_k[2] + tg_l[2]}, -de_dw);
}

}  // namespace inversion

std::expected<double, ForceFieldKernelError> UffVdwContrib::energy(const EvaluationContext& ctx) const {
  auto d = ForceField::distance(ctx, idx1, idx2);
  if (!d) return std::unexpected(std::move(d.error()));
  // Coincident points count as 0 instead of infinity. At distance xij r6 is 1 and the energy is
  // -well_depth, its minimum; at twice that distance r6 is 1/64 and about -0.031 * well_depth is
  // left.
  if (*d <= 0.0 || *d > threshold) return 0.0;
  const double r = xij / *d;
  const double r6 = std::pow(r, 6);
  return well_depth * (r6 * r6 - 2.0 * r6);
}

std::expected<void, ForceFieldKernelError> UffVdwContrib::gradient(const EvaluationContext& ctx,
                                                                   std::span<double> grad) const {
  auto d = ForceField::distance(ctx, idx1, idx2);
  if (!d) return std::unexpected(std::move(d.error()));
  if (*d > threshold) return {};
  // No direction is defined here, so the two atoms get fixed gradients of opposite sign, and a
  // step against the gradient parts them.
  if (*d <= 0.0) {
    add(grad, idx1, Vector3{100.0, 100.0, 100.0});
    add(grad, idx2, Vector3{100.0, 100.0, 100.0}, -1.0);
    return {};
  }
  const double r = xij / *d;
  const double r7 = std::pow(r, 7);
  // Slope of the energy in the distance, r7 * r7 / r being the 13th power. It is zero at distance
  // xij, positive beyond it (attraction) and negative inside it (repulsion); the division by the
  // distance below makes `diff` a unit vector.
  const double a = 12.0 * well_depth / xij * (r7 - r7 * r7 / r);
  const Vector3 diff = vec::sub(point(ctx.positions, idx1), point(ctx.positions, idx2));
  add(grad, idx1, diff, a / *d);
  add(grad, idx2, diff, -a / *d);
  return {};
}

std::unique_ptr<ForceFieldContrib> UffVdwContrib::clone_box() const {
  return std::make_unique<UffVdwContrib>(*this);
}

}  // namespace brevantis::forcefield::uff
