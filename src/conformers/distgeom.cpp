/*
 * Builds the penalty field that pulls embedded points towards their distance bounds and chiral
 * ranges, and reports failures in the optimiser's error type. `construct_force_field` checks the
 * input, lets the kernel field view the points, adds up to three terms and initialises it. The
 * terms read coordinates from the evaluation context, where point i starts at i * dimension. They
 * add to the gradient array and never assign to it, because all of them share it.
 */
#include "conformers/distgeom.hpp"

#include <array>
#include <cmath>

namespace brevantis::conformers::distgeom {

namespace {

using forcefield::EvaluationContext;
using forcefield::ForceFieldContrib;
using forcefield::ForceFieldKernelError;
using Vec3 = std::array<double, 3>;

Vec3 sub(const double* a, const double* b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The squares are stored beside the bounds so that a pair inside its range costs no square root.
struct DistanceEntry {
  uint64_t i, j;
  double u, l, u2, l2, w;
};

class DistanceViolationTerm final : public ForceFieldContrib {
 public:
  explicit DistanceViolationTerm(std::vector<DistanceEntry> entries) : entries_(std::move(entries)) {}
  // With bounds 1 and 2 and weight 1, a squared distance of 9 gives v = 9/4 - 1 = 1.25 and an
  // energy of 1.5625; a squared distance of 0.25 gives v = 2/1.25 - 1 = 0.6 and 0.36. Below the
  // lower bound v cannot exceed 1, so even coincident points have a finite energy.
  std::expected<double, ForceFieldKernelError> energy(const EvaluationContext& ctx) const override {
    const uint32_t d = ctx.dimension;
    double total = 0.0;
    for (const auto& e : entries_) {
      const double s = squared(ctx, e, d);
      double v = 0.0;
      if (s > e.u2) {
        v = s / e.u2 - 1.0;
      } else if (s < e.l2) {
        v = 2.0 * e.l2 / (e.l2 + s) - 1.0;
      }
      if (v > 0.0) total += e.w * v * v;
    }
    return total;
  }
  std::expected<void, ForceFieldKernelError> gradient(const EvaluationContext& ctx,
                                                      std::span<double> grad) const override {
    const uint32_t d = ctx.dimension;
    for (const auto& e : entries_) {
      const double s = squared(ctx, e, d);
      double pre, len;
      if (s > e.u2) {
        len = std::sqrt(s);
        // Slope of the energy along the distance, without the weight: 2v times 2 len / u2. In the
        // example with distance 3 and upper bound 2 this is 1.25 * 4 * 3/4 = 3.75.
        pre = (len * len / e.u2 - 1.0) * 4.0 * (len / e.u2);
      } else if (s < e.l2) {
        len = std::sqrt(s);
        // The first factor is -v, so the slope is negative and going downhill moves the pair
        // apart.
        pre = (1.0 - 2.0 * e.l2 / (s + e.l2)) * (8.0 * e.l2 * len) / ((s + e.l2) * (s + e.l2));
      } else {
        continue;
      }
      for (uint32_t k = 0; k < d; ++k) {
        const double delta = ctx.positions[e.i * d + k] - ctx.positions[e.j * d + k];
        // Dividing by `len` makes the differences a unit direction. Coincident points have zero
        // differences and `len` 0, so skipping the division gives 0 where 0/0 would put NaN into
        // the gradient.
        const double g = len > 0.0 ? delta * pre * e.w / len : delta * pre * e.w;
        grad[e.i * d + k] += g;
        grad[e.j * d + k] -= g;
      }
    }
    return {};
  }
  std::unique_ptr<ForceFieldContrib> clone_box() const override {
    return std::make_unique<DistanceViolationTerm>(*this);
  }

 private:
  // Sums over every dimension, so with four of them the fourth coordinate counts towards the
  // distance.
  static double squared(const EvaluationContext& ctx, const DistanceEntry& e, uint32_t d) {
    double s = 0.0;
    for (uint32_t k = 0; k < d; ++k) {
      const double delta = ctx.positions[e.i * d + k] - ctx.positions[e.j * d + k];
      s += delta * delta;
    }
    return s;
  }
  std::vector<DistanceEntry> entries_;
};

// Point order carries the sign: swapping two of p1, p2 and p3 negates the volume and may move it
// out of the range.
struct ChiralEntry {
  uint64_t p1, p2, p3, p4;
  double upper, lower, weight;
};

class ChiralVolumeTerm final : public ForceFieldContrib {
 public:
  explicit ChiralVolumeTerm(std::vector<ChiralEntry> entries) : entries_(std::move(entries)) {}
  std::expected<double, ForceFieldKernelError> energy(const EvaluationContext& ctx) const override {
    double total = 0.0;
    for (const auto& e : entries_) {
      const double v = volume(ctx, e);
      if (v < e.lower) {
        total += e.weight * (v - e.lower) * (v - e.lower);
      } else if (v > e.upper) {
        total += e.weight * (v - e.upper) * (v - e.upper);
      }
    }
    return total;
  }
  std::expected<void, ForceFieldKernelError> gradient(const EvaluationContext& ctx,
                                                      std::span<double> grad) const override {
    const uint32_t d = ctx.dimension;
    for (const auto& e : entries_) {
      const double v = volume(ctx, e);
      double bound;
      if (v < e.lower) {
        bound = e.lower;
      } else if (v > e.upper) {
        bound = e.upper;
      } else {
        continue;
      }
      const double pre = e.weight * (v - bound);
      const double* x1 = &ctx.positions[e.p1 * d];
      const double* x2 = &ctx.positions[e.p2 * d];
      const double* x3 = &ctx.positions[e.p3 * d];
      const double* x4 = &ctx.positions[e.p4 * d];
      const Vec3 a = sub(x1, x4), b = sub(x2, x4), c = sub(x3, x4);
      // Each product is the derivative of the volume with respect to one point: with a, b and c
      // measured from p4, the volume is a . (b x c).
      const Vec3 g1 = cross(b, c), g2 = cross(c, a), g3 = cross(a, b);
      // Equal to g1 + g2 + g3, so subtracting it below makes the four contributions cancel.
      const Vec3 g4 = cross(sub(x2, x1), sub(x3, x1));
      for (int k = 0; k < 3; ++k) {
        grad[e.p1 * d + k] += pre * g1[k];
        grad[e.p2 * d + k] += pre * g2[k];
        grad[e.p3 * d + k] += pre * g3[k];
        grad[e.p4 * d + k] -= pre * g4[k];
      }
    }
    return {};
  }
  std::unique_ptr<ForceFieldContrib> clone_box() const override {
    return std::make_unique<ChiralVolumeTerm>(*this);
  }

 private:
  static double volume(const EvaluationContext& ctx, const ChiralEntry& e) {
    const uint32_t d = ctx.dimension;
    const double* x4 = &ctx.positions[e.p4 * d];
    return dot(sub(&ctx.positions[e.p1 * d], x4),
               cross(sub(&ctx.positions[e.p2 * d], x4), sub(&ctx.positions[e.p3 * d], x4)));
  }
  std::vector<ChiralEntry> entries_;
};

// Reads index 4 * i + 3, so it may only join a field of dimension 4.
class FourthDimensionTerm final : public ForceFieldContrib {
 public:
  FourthDimensionTerm(uint64_t count, double weight) : count_(count), weight_(weight) {}
  std::expected<double, ForceFieldKernelError> energy(const EvaluationContext& ctx) const override {
    double total = 0.0;
    for (uint64_t i = 0; i < count_; ++i) {
      const double x4 = ctx.positions[4 * i + 3];
      total += weight_ * x4 * x4;
    }
    return total;
  }
  std::expected<void, ForceFieldKernelError> gradient(const EvaluationContext& ctx,
                                                      std::span<double> grad) const override {
    for (uint64_t i = 0; i < count_; ++i) grad[4 * i + 3] += weight_ * ctx.positions[4 * i + 3];
    return {};
  }
  std::unique_ptr<ForceFieldContrib> clone_box() const override {
    return std::make_unique<FourthDimensionTerm>(*this);
  }

 private:
  uint64_t count_;
  double weight_;
};

std::unexpected<ConformerOptimizerError> input(const char* text) {
  return std::unexpected(ConformerOptimizerError{ConformerOptimizerCause::Input{text}});
}

}  // namespace

std::expected<forcefield::ForceField, ConformerOptimizerError> construct_force_field(
    const BoundsMatrix& bounds, numeric::Points& points, const std::vector<ChiralSet>& chiral_sets,
    const DgForceFieldSettings& settings) {
  const uint64_t n = points.count();
  if (bounds.dimension() != n) return input("Wrong size metric matrix");
  if (n == 0) return input("bad vector");
  const uint32_t d = points.dimension;
  if ((d != 3 && d != 4) || points.coords.size() != n * d) return input("inconsistent point dimension");
  for (uint64_t f : settings.fixed_points) {
    if (f >= n || f >= (uint64_t{1} << 31)) return input("bad fixed point index");
  }
  if (settings.fixed_flags && settings.fixed_flags->size() < n) return input("bad fixed point bitset");
  // A weight of 1e-8 or less switches the chiral term off; the chiral indices then go unchecked
  // because nothing reads them.
  const bool chiral = settings.chiral_weight > 1e-8;
  if (chiral) {
    for (const auto& c : chiral_sets) {
      if (c.p1 >= n || c.p2 >= n || c.p3 >= n || c.p4 >= n) return input("chiral point index out of range");
    }
  }
  forcefield::ForceField ff(d);
  for (uint64_t i = 0; i < n; ++i) ff.positions.emplace_back(points.point(i), d);
  std::vector<DistanceEntry> entries;
  for (uint64_t i = 1; i < n; ++i) {
    for (uint64_t j = 0; j < i; ++j) {
      // Only a pair with both ends flagged is dropped. The flags act here alone; `initialize` gets
      // `fixed_points` instead.
      if (settings.fixed_flags && (*settings.fixed_flags)[i] && (*settings.fixed_flags)[j]) continue;
      const double l = bounds.lower(i, j), u = bounds.upper(i, j);
      // Pairs with a loose range are left out: at the default tolerance of 5, bounds 2 to 6 give
      // an entry and 2 to 8 give none.
      if (settings.basin_size_tolerance >= u - l) entries.push_back({i, j, u, l, u * u, l * l, 1.0});
    }
  }
  if (!entries.empty()) ff.contribs.push_back(std::make_unique<DistanceViolationTerm>(std::move(entries)));
  if (chiral && !chiral_sets.empty()) {
    std::vector<ChiralEntry> c;
    for (const auto& s : chiral_sets)
      c.push_back({s.p1, s.p2, s.p3, s.p4, s.upper, s.lower, settings.chiral_weight});
    ff.contribs.push_back(std::make_unique<ChiralVolumeTerm>(std::move(c)));
  }
  if (settings.fourth_dimension_weight > 1e-8 && d == 4) {
    ff.contribs.push_back(std::make_unique<FourthDimensionTerm>(n, settings.fourth_dimension_weight));
  }
  auto ready = forcefield::ForceField::initialize(std::move(ff), settings.fixed_points);
  if (!ready) return std::unexpected(kernel_failure(std::move(ready).error()));
  return std::move(*ready);
}

ConformerOptimizerError kernel_failure(forcefield::ForceFieldKernelError e) {
  using Crystal = CrystalForceFieldError;
  using Cause = ConformerOptimizerCause;
  return ConformerOptimizerError{Cause::Construction{Crystal{Crystal::Kernel{std::move(e)}}}};
}

std::expected<double, ConformerOptimizerError> chiral_volume(uint64_t p1, uint64_t p2, uint64_t p3,
                                                             uint64_t p4, const numeric::Points& points) {
  const uint64_t n = points.count();
  // The dimension test follows the index test inside the loop, so a bad first index is reported
  // ahead of a bad dimension.
  for (uint64_t p : {p1, p2, p3, p4}) {
    if (p >= n) return input("chiral point index out of range");
    if (points.dimension < 3) return input("chiral point dimension less than three");
  }
  const double* x4 = points.point(p4);
  return dot(sub(points.point(p1), x4), cross(sub(points.point(p2), x4), sub(points.point(p3), x4)));
}

}  // namespace brevantis::conformers::distgeom
