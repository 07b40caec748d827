/*
 * Checks the distance and angle constraint terms on two or three points with hand-computed
 * energies. Gradients are compared with numeric ones through the shared fixture, while index,
 * initialization and empty-term behaviour is tested on contexts built by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "forcefield/constraints.hpp"
#include "forcefield_fixtures.hpp"

namespace brevantis::forcefield {
namespace {

// Takes three values per point and gives the cache n(n+1)/2 slots, so two points need 3. A term
// that fails makes value() throw, which fails the test.
double energy_of(const ForceFieldContrib& term, std::vector<double> coords, bool initialized = true) {
  const uint32_t n = static_cast<uint32_t>(coords.size() / 3);
  std::vector<double> cache(n * (n + 1) / 2, -1.0);
  EvaluationContext ctx{coords, cache, 3, n, static_cast<uint32_t>(cache.size()), initialized};
  return term.energy(ctx).value();
}

TEST(DistanceConstraint, FlatInsideTheWellAndHarmonicOutside) {
  const DistanceConstraintTerm term({{1.5, 2.0, 100.0, 0, 1}});
  EXPECT_EQ(energy_of(term, {0, 0, 0, 1.8, 0, 0}), 0.0);
  // The energy is half the constant times the squared overshoot: 0.5 * 100 * (1.5 - 1.0)^2 = 12.5,
  // and at distance 3, 0.5 * 100 * 1^2 = 50.
  EXPECT_DOUBLE_EQ(energy_of(term, {0, 0, 0, 1.0, 0, 0}), 12.5);
  EXPECT_DOUBLE_EQ(energy_of(term, {0, 0, 0, 0, 3.0, 0}), 50.0);
  testing::expect_gradient_matches_energy(term, {0, 0, 0, 1.8, 0, 0}, "inside");
  testing::expect_gradient_matches_energy(term, {0.1, 0.2, 0, 1.0, 0.3, 0.1}, "too close");
  testing::expect_gradient_matches_energy(term, {0, 0, 0, 1.0, 2.5, 1.0}, "too far");
}

TEST(DistanceConstraint, CoincidentPointsGetNoGradient) {
  const DistanceConstraintTerm term({{1.5, 2.0, 100.0, 0, 1}});
  std::vector<double> coords{1, 1, 1, 1, 1, 1};
  std::vector<double> cache(3, -1.0);
  EvaluationContext ctx{coords, cache, 3, 2, 3, true};
  std::vector<double> g(6, 0.0);
  // Distance 0 lies below the lower bound of 1.5, but the points define no direction to push
  // along, so the gradient must stay exactly zero rather than become NaN.
  ASSERT_TRUE(term.gradient(ctx, g));
  EXPECT_EQ(g, std::vector<double>(6, 0.0));
}

TEST(DistanceConstraint, ChecksIndicesButAnEmptyTermNeverFails) {
  const DistanceConstraintTerm bad({{1.0, 2.0, 1.0, 0, 2}});
  std::vector<double> coords{0, 0, 0, 1, 0, 0};
  std::vector<double> cache(3, -1.0);
  EvaluationContext ctx{coords, cache, 3, 2, 3, true};
  std::vector<double> g(6, 0.0);
  EXPECT_EQ(bad.energy(ctx).error().message(), "IndexOutOfRange { argument: J, index: 2, upper_bound: 2 }");
  EXPECT_EQ(bad.gradient(ctx, g).error().message(),
            "IndexOutOfRange { argument: J, index: 2, upper_bound: 2 }");
  // The index is still bad, so this also fixes the order of the checks: initialization comes
  // before indices. The empty term below is given the same uninitialized context and still
  // succeeds, leaving the 3.0 entries alone.
  ctx.initialized = false;
  EXPECT_EQ(bad.energy(ctx).error().message(), "NotInitialized");
  const DistanceConstraintTerm empty;
  EXPECT_EQ(empty.energy(ctx).value(), 0.0);
  g.assign(6, 3.0);
  EXPECT_TRUE(empty.gradient(ctx, g));
  EXPECT_EQ(g, std::vector<double>(6, 3.0));
}

TEST(AngleConstraint, SquaredDegreesOutsideTheRange) {
  const AngleConstraintTerm term({{100.0, 120.0, 2.0, 0, 1, 2}});
  // The angle at the middle point is 90 degrees, 10 below the minimum, giving 2.0 * 10^2 = 200.
  // Unlike the distance term there is no factor of one half.
  EXPECT_NEAR(energy_of(term, {1, 0, 0, 0, 0, 0, 0, 1, 0}), 2.0 * 100.0, 1e-9);
  const double c = std::cos(110.0 * M_PI / 180.0), s = std::sin(110.0 * M_PI / 180.0);
  EXPECT_NEAR(energy_of(term, {1, 0, 0, 0, 0, 0, c, s, 0}), 0.0, 1e-12);
  testing::expect_gradient_matches_energy(term, {1, 0.1, 0, 0, 0, 0, 0.1, 1, 0.2}, "below minimum", 1e-4);
  testing::expect_gradient_matches_energy(term, {1, 0.1, 0, 0, 0, 0.1, -1, 0.3, 0.2}, "above maximum", 1e-4);
  const AngleConstraintTerm copy = *static_cast<AngleConstraintTerm*>(term.clone_box().get());
  EXPECT_EQ(copy.constraints.size(), 1u);
}

}  // namespace
}  // namespace brevantis::forcefield
