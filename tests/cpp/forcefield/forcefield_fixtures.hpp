/*
 * Provides force field terms with simple closed forms, builders for small fields, and a numeric
 * gradient check. The terms add into the gradient they are given and never clear it, so several
 * can share one buffer and the caller has to zero it first. The builders keep views of the
 * caller's coordinates, while the gradient check works without a ForceField object and calls a
 * term on its own context.
 */
#pragma once

// Small force fields and terms for the kernel, minimiser and term tests.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "forcefield/force_field.hpp"

namespace brevantis::forcefield::testing {

// k (d - r0)^2 between two points, over any dimension; holds `alive` so a
// test can see when the term is dropped.
class SpringTerm final : public ForceFieldContrib {
 public:
  // Clones copy the shared pointer as well, so the use count of `alive` falls back only once the
  // term and its clones are all gone.
  SpringTerm(uint32_t a, uint32_t b, double r0, double k, std::shared_ptr<int> alive = nullptr)
      : a_(a), b_(b), r0_(r0), k_(k), alive_(std::move(alive)) {}
  std::expected<double, ForceFieldKernelError> energy(const EvaluationContext& ctx) const override {
    auto d = ForceField::distance(ctx, a_, b_);
    if (!d) return std::unexpected(d.error());
    return k_ * (*d - r0_) * (*d - r0_);
  }
  std::expected<void, ForceFieldKernelError> gradient(const EvaluationContext& ctx,
                                                      std::span<double> g) const override {
    auto d = ForceField::distance(ctx, a_, b_);
    if (!d) return std::unexpected(d.error());
    for (uint32_t c = 0; c < ctx.dimension; ++c) {
      const double diff = ctx.positions[a_ * ctx.dimension + c] - ctx.positions[b_ * ctx.dimension + c];
      // With k = 5, r0 = 1 and points at x = 0 and 2, diff is -2 and v = 2 * 5 * 1 * -2 / 2 = -10.
      // The first point gets -10 and the second +10, so a step against the gradient brings them
      // together.
      const double v = 2.0 * k_ * (*d - r0_) * diff / *d;
      g[a_ * ctx.dimension + c] += v;
      g[b_ * ctx.dimension + c] -= v;
    }
    return {};
  }
  std::unique_ptr<ForceFieldContrib> clone_box() const override {
    return std::make_unique<SpringTerm>(*this);
  }

 private:
  uint32_t a_, b_;
  double r0_, k_;
  std::shared_ptr<int> alive_;
};

// Adds a fixed gradient and has no energy.
class FixedGradientTerm final : public ForceFieldContrib {
 public:
  // The gradient is not the derivative of the zero energy, so this term does not suit
  // expect_gradient_matches_energy unless the values are zero. The list must not be longer than
  // the gradient it is added to.
  explicit FixedGradientTerm(std::vector<double> g) : g_(std::move(g)) {}
  std::expected<double, ForceFieldKernelError> energy(const EvaluationContext&) const override { return 0.0; }
  std::expected<void, ForceFieldKernelError> gradient(const EvaluationContext&,
                                                      std::span<double> g) const override {
    for (size_t i = 0; i < g_.size(); ++i) g[i] += g_[i];
    return {};
  }
  std::unique_ptr<ForceFieldContrib> clone_box() const override {
    return std::make_unique<FixedGradientTerm>(*this);
  }

 private:
  std::vector<double> g_;
};

// An analytic function of all coordinates: sum of w_i (x_i - c_i)^2 plus a
// coupling term, evaluated over the flat list.
class BowlTerm final : public ForceFieldContrib {
 public:
  // Centre and weight need equal lengths of at least 2, since the coupling uses the first two
  // coordinates. With positive weights the centre is the single minimum only while coupling^2 < 4
  // * w_[0] * w_[1].
  BowlTerm(std::vector<double> centre, std::vector<double> weight, double coupling)
      : c_(std::move(centre)), w_(std::move(weight)), coupling_(coupling) {}
  std::expected<double, ForceFieldKernelError> energy(const EvaluationContext& ctx) const override {
    double e = 0.0;
    for (size_t i = 0; i < c_.size(); ++i) e += w_[i] * std::pow(ctx.positions[i] - c_[i], 2);
    // For centre {1, 2}, weights {1, 3} and coupling 0.5, the point (2, 4) gives 1 + 12 + 0.5 * 1
    // * 2 = 14, with gradient (3, 12.5).
    e += coupling_ * (ctx.positions[0] - c_[0]) * (ctx.positions[1] - c_[1]);
    return e;
  }
  std::expected<void, ForceFieldKernelError> gradient(const EvaluationContext& ctx,
                                                      std::span<double> g) const override {
    for (size_t i = 0; i < c_.size(); ++i) g[i] += 2.0 * w_[i] * (ctx.positions[i] - c_[i]);
    g[0] += coupling_ * (ctx.positions[1] - c_[1]);
    g[1] += coupling_ * (ctx.positions[0] - c_[0]);
    return {};
  }
  std::unique_ptr<ForceFieldContrib> clone_box() const override { return std::make_unique<BowlTerm>(*this); }

 private:
  std::vector<double> c_, w_;
  double coupling_;
};

// A force field with one view per `dim` values of `coords` (not initialised).
inline ForceField field(std::vector<double>& coords, uint32_t dim) {
  ForceField ff(dim);
  // The views point into coords, which must outlive the field and not be reallocated meanwhile.
  // Values left over after the last full point are ignored: 7 values at dim 3 give two points.
  for (size_t i = 0; i + dim <= coords.size(); i += dim) ff.positions.emplace_back(coords.data() + i, dim);
  return ff;
}

inline ForceField initialized(std::vector<double>& coords, uint32_t dim) {
  ForceField ff = field(coords, dim);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one. A failure is recorded, but the field is still handed back.
  EXPECT_TRUE(ff.initialize_in_place());
  return ff;
}

// Checks a term's analytic gradient against central differences of its
// energy at `coords` (three values per point).
inline void expect_gradient_matches_energy(const ForceFieldContrib& term, std::vector<double> coords,
                                           const std::string& name, double tol = 1e-5) {
  const uint32_t n = static_cast<uint32_t>(coords.size() / 3);
  std::vector<double> cache(n * (n + 1) / 2, -1.0);
  auto energy_at = [&](const std::vector<double>& x) {
    // The cache is shared between evaluations at different coordinates, so it is reset to -1,
    // which no distance can equal, to keep stored values from carrying over.
    std::fill(cache.begin(), cache.end(), -1.0);
    EvaluationContext ctx{x, cache, 3, n, static_cast<uint32_t>(cache.size()), true};
    return term.energy(ctx).value();
  };
  std::fill(cache.begin(), cache.end(), -1.0);
  EvaluationContext ctx{coords, cache, 3, n, static_cast<uint32_t>(cache.size()), true};
  std::vector<double> g(coords.size(), 0.0);
  // A failure here leaves only this helper; the calling test goes on with its next statement.
  ASSERT_TRUE(term.gradient(ctx, g)) << name;
  const double h = 1e-6;
  for (size_t i = 0; i < coords.size(); ++i) {
    std::vector<double> plus = coords, minus = coords;
    plus[i] += h;
    minus[i] -= h;
    const double numeric = (energy_at(plus) - energy_at(minus)) / (2 * h);
    // The tolerance is absolute up to a slope of 1 and relative above it: with tol 1e-5, a slope
    // of 200 may be off by 0.002.
    EXPECT_NEAR(g[i], numeric, tol * std::max(1.0, std::fabs(numeric))) << name << " coordinate " << i;
  }
}

}  // namespace brevantis::forcefield::testing
