/*
 * Computes energies and gradients for flat-bottomed distance and angle restraints. Each term walks
 * its list, finds how far a value lies outside its limits, and adds a quadratic penalty or the
 * matching derivative; values inside the limits add nothing. Energy and gradient share the same
 * geometry helpers, so both measure a constraint in the same way. Gradients are added to the
 * caller's buffer, which is not cleared here.
 */
#include "forcefield/constraints.hpp"

#include <algorithm>
#include <cmath>

#include "model/vector3.hpp"

namespace brevantis::forcefield {

namespace {

using Kernel = ForceFieldKernelError;
using model::vec::Vector3;

// Runs before any coordinate of the pair is read, because the indices are used as unchecked
// subscripts afterwards. If both are out of range, the first is the one reported.
std::expected<void, Kernel> check_pair(const DistanceConstraint& c, uint32_t n) {
  if (c.first >= n) return std::unexpected(Kernel::IndexOutOfRange{DistanceIndexArgument::I, c.first, n});
  if (c.second >= n) return std::unexpected(Kernel::IndexOutOfRange{DistanceIndexArgument::J, c.second, n});
  return {};
}

double squared_distance(const EvaluationContext& ctx, uint32_t a, uint32_t b) {
  // Widened before the multiplication, so a large point index cannot wrap in 32 bits.
  const size_t lo = static_cast<size_t>(std::min(a, b)) * ctx.dimension;
  const size_t hi = static_cast<size_t>(std::max(a, b)) * ctx.dimension;
  double r2 = 0.0;
  for (uint32_t k = 0; k < ctx.dimension; ++k) {
    const double d = ctx.positions[lo + k] - ctx.positions[hi + k];
    r2 += d * d;
  }
  return r2;
}

Vector3 point3(std::span<const double> x, uint32_t p) {
  const size_t o = static_cast<size_t>(p) * 3;
  return {x[o], x[o + 1], x[o + 2]};
}

// r1 and r2 run from the centre to the two end points. delta is the signed excess in degrees:
// negative below the minimum, positive above the maximum, zero between them.
struct AngleState {
  Vector3 r1, r2;
  double l1_sq, l2_sq, delta;
};

AngleState angle_state(std::span<const double> x, const AngleConstraint& c) {
  const Vector3 centre = point3(x, c.centre);
  AngleState s;
  s.r1 = model::vec::sub(point3(x, c.first), centre);
  s.r2 = model::vec::sub(point3(x, c.third), centre);
  // The floor keeps the divisions by these values finite, here and in the gradient, when an end
  // point coincides with the centre.
  s.l1_sq = std::max(model::vec::dot(s.r1, s.r1), 1e-5);
  s.l2_sq = std::max(model::vec::dot(s.r2, s.r2), 1e-5);
  // Rounding can push the quotient slightly past 1 for collinear points, and acos would then
  // return NaN.
  const double cos_theta = std::clamp(model::vec::dot(s.r1, s.r2) / std::sqrt(s.l1_sq * s.l2_sq), -1.0, 1.0);
  const double theta = std::acos(cos_theta) * 57.29577951308232;
  // With limits 100 and 110, an angle of 95 gives -5, 112 gives 2 and 105 gives 0.
  s.delta = theta < c.min_angle ? theta - c.min_angle : theta > c.max_angle ? theta - c.max_angle : 0.0;
  return s;
}

}  // namespace

std::expected<double, ForceFieldKernelError> DistanceConstraintTerm::energy(
    const EvaluationContext& ctx) const {
  // An empty list succeeds even on a context that is not initialized; gradient keeps the same
  // order.
  if (constraints.empty()) return 0.0;
  if (!ctx.initialized) return std::unexpected(Kernel::NotInitialized{});
  double e = 0.0;
  for (const auto& c : constraints) {
    if (auto ok = check_pair(c, ctx.num_points); !ok) return std::unexpected(std::move(ok.error()));
    const double r2 = squared_distance(ctx, c.first, c.second);
    // Comparing squares leaves the square root to pairs outside the well. With limits 2 and 3 and
    // a force constant of 10, a distance of 3.5 costs 0.5 * 10 * 0.5 * 0.5 = 1.25.
    if (r2 < c.min_len * c.min_len) {
      const double d = c.min_len - std::sqrt(r2);
      e += 0.5 * c.force_constant * d * d;
    } else if (r2 > c.max_len * c.max_len) {
      const double d = std::sqrt(r2) - c.max_len;
      e += 0.5 * c.force_constant * d * d;
    }
  }
  return e;
}

std::expected<void, ForceFieldKernelError> DistanceConstraintTerm::gradient(const EvaluationContext& ctx,
                                                                            std::span<double> grad) const {
  if (constraints.empty()) return {};
  if (!ctx.initialized) return std::unexpected(Kernel::NotInitialized{});
  for (const auto& c : constraints) {
    // A bad index ends the loop here, but what earlier constraints added to grad stays there.
    if (auto ok = check_pair(c, ctx.num_points); !ok) return std::unexpected(std::move(ok.error()));
    const double r2 = squared_distance(ctx, c.first, c.second);
    double bound;
    if (r2 < c.min_len * c.min_len) {
      bound = c.min_len;
    } else if (r2 > c.max_len * c.max_len) {
      bound = c.max_len;
    } else {
      continue;
    }
    const double r = std::sqrt(r2);
    // This is dE/dr divided by r, so multiplying by a coordinate difference gives that component.
    // At distance 3.5 with bound 3 and constant 10, a pair lying along one axis gets 5 and -5. The
    // floor avoids dividing by zero for coincident points, whose differences are zero and so add
    // nothing.
    const double factor = (r - bound) * c.force_constant / std::max(r, 1e-8);
    for (size_t k = 0; k < 3; ++k) {
      const size_t a = 3 * static_cast<size_t>(c.first) + k;
      const size_t b = 3 * static_cast<size_t>(c.second) + k;
      const double delta = (ctx.positions[a] - ctx.positions[b]) * factor;
      grad[a] += delta;
      grad[b] -= delta;
    }
  }
  return {};
}

std::unique_ptr<ForceFieldContrib> DistanceConstraintTerm::clone_box() const {
  return std::make_unique<DistanceConstraintTerm>(*this);
}

std::expected<double, ForceFieldKernelError> AngleConstraintTerm::energy(const EvaluationContext& ctx) const {
  double e = 0.0;
  for (const auto& c : constraints) {
    const AngleState s = angle_state(ctx.positions, c);
    // There is no factor of one half, unlike the distance term: an excess of 2 with constant 3
    // costs 12.
    e += c.force_constant * s.delta * s.delta;
  }
  return e;
}

std::expected<void, ForceFieldKernelError> AngleConstraintTerm::gradient(const EvaluationContext& ctx,
                                                                         std::span<double> grad) const {
  for (const auto& c : constraints) {
    const AngleState s = angle_state(ctx.positions, c);
    if (s.delta == 0.0) continue;
    const Vector3 m = model::vec::cross(s.r2, s.r1);
    // For collinear points the cross product vanishes; the floor keeps f finite, and g1 and g3
    // then come out as zero.
    const double m_len = std::max(model::vec::length(m), 1e-5);
    // Combines the 2 from differentiating the square with the radian-to-degree factor, since delta
    // is in degrees.
    const double f = s.delta * c.force_constant * 114.59155902616465 / m_len;
    const Vector3 g1 = model::vec::scaled(model::vec::cross(s.r1, m), -f / s.l1_sq);
    const Vector3 g3 = model::vec::scaled(model::vec::cross(s.r2, m), f / s.l2_sq);
    for (size_t k = 0; k < 3; ++k) {
      grad[3 * static_cast<size_t>(c.first) + k] += g1[k];
      grad[3 * static_cast<size_t>(c.third) + k] += g3[k];
      // The centre takes the opposite of both end contributions, so the three sum to zero and the
      // term exerts no net force.
      grad[3 * static_cast<size_t>(c.centre) + k] -= g1[k] + g3[k];
    }
  }
  return {};
}

std::unique_ptr<ForceFieldContrib> AngleConstraintTerm::clone_box() const {
  return std::make_unique<AngleConstraintTerm>(*this);
}

}  // namespace brevantis::forcefield
