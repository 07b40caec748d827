/*
 * Runs the BFGS minimiser on small fields made of stub terms with known minima. Each case builds
 * an initialised field over a local coordinate vector, adds terms and then checks the outcome
 * together with the coordinates, because the minimiser writes its result through the field's
 * views. Outcomes are written as {needs_more, iterations}, with needs_more at 0 after convergence
 * and 1 when the iteration limit came first. The remaining cases cover refused input, unusable
 * gradients and the distance cache left behind after a line search.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "forcefield/optimizer.hpp"
#include "forcefield_fixtures.hpp"

namespace brevantis::forcefield::optimizer {
namespace {

using testing::BowlTerm;

// The start is several units from the centre in some coordinates, and the curvatures differ from 1
// to 3. Coordinates need only match to 1e-3, since the stopping test looks at the gradient and not
// at the distance to the minimum.
TEST(BfgsMinimize, FindsTheMinimumOfACoupledBowlAndWritesItBack) {
  std::vector<double> coords{3.0, -2.0, 5.0, 0.5, 0.5, 0.5};
  auto ff = testing::initialized(coords, 3);
  ff.contribs.push_back(std::make_unique<BowlTerm>(std::vector<double>{1, 2, 3, 4, 5, 6},
                                                   std::vector<double>{1, 2, 3, 1, 2, 3}, 0.5));
  auto outcome = bfgs_minimize(ff, 200, 1e-4);
  ASSERT_TRUE(outcome) << outcome.error().message();
  EXPECT_EQ(outcome->needs_more, 0u);
  EXPECT_GT(outcome->iterations, 0u);
  const std::vector<double> expected{1, 2, 3, 4, 5, 6};
  for (size_t i = 0; i < coords.size(); ++i) EXPECT_NEAR(coords[i], expected[i], 1e-3) << i;
  EXPECT_NEAR(ff.calc_energy().value(), 0.0, 1e-6);
}

// An empty field counts as converged with zero iterations, whereas a field with terms that starts
// at its minimum reports one.
TEST(BfgsMinimize, WithoutTermsSucceedsAtOnceAndLeavesCoordinates) {
  std::vector<double> coords{1, 2, 3};
  auto ff = testing::initialized(coords, 3);
  EXPECT_EQ(bfgs_minimize(ff, 10, 1e-4).value(), (BfgsOutcome{0, 0}));
  EXPECT_EQ(coords, (std::vector<double>{1, 2, 3}));
}

// A limit of zero is legal input and not an error. The start is 3 away from the minimum, so the
// result is {1, 0}, and the coordinates must come back exactly as given.
TEST(BfgsMinimize, ZeroIterationsEvaluatesOnceAndNeedsMore) {
  std::vector<double> coords{3, 0, 0};
  auto ff = testing::initialized(coords, 3);
  ff.contribs.push_back(
      std::make_unique<BowlTerm>(std::vector<double>{0, 0, 0}, std::vector<double>{1, 1, 1}, 0.0));
  EXPECT_EQ(bfgs_minimize(ff, 0, 1e-4).value(), (BfgsOutcome{1, 0}));
  EXPECT_EQ(coords, (std::vector<double>{3, 0, 0}));
}

// Stopping at the limit is still a success, and the progress made so far is written back, so a
// caller can carry on from there with another call. The curvatures from 0.02 to 50 and the
// tolerance of 1e-12 keep one iteration from being enough.
TEST(BfgsMinimize, IterationLimitReportsTheLastIteration) {
  std::vector<double> coords{30, -20, 10, 5, 5, 5};
  auto ff = testing::initialized(coords, 3);
  ff.contribs.push_back(std::make_unique<BowlTerm>(std::vector<double>{0, 0, 0, 0, 0, 0},
                                                   std::vector<double>{1, 50, 0.02, 3, 0.1, 7}, 1.0));
  EXPECT_EQ(bfgs_minimize(ff, 1, 1e-12).value(), (BfgsOutcome{1, 1}));
  EXPECT_NE(coords[0], 30.0);
}

// NaN compares false with everything, so a check written as tolerance <= 0 would let it through;
// the accepted range has to be tested as tolerance > 0. The coordinate is compared afterwards to
// show that a refused call moves nothing.
TEST(BfgsMinimize, RefusesBadInputBeforeEvaluating) {
  struct Case {
    const char* name;
    double tolerance;
    const char* message;
  };
  const Case cases[] = {{"zero tolerance", 0.0, "OptimizerBadTolerance"},
                        {"negative tolerance", -1.0, "OptimizerBadTolerance"},
                        {"NaN tolerance", std::nan(""), "OptimizerBadTolerance"}};
  for (const Case& c : cases) {
    std::vector<double> coords{3, 0, 0};
    auto ff = testing::initialized(coords, 3);
    ff.contribs.push_back(
        std::make_unique<BowlTerm>(std::vector<double>{0, 0, 0}, std::vector<double>{1, 1, 1}, 0));
    EXPECT_EQ(bfgs_minimize(ff, 10, c.tolerance).error().message(), c.message) << c.name;
    EXPECT_EQ(coords[0], 3.0) << c.name;
  }
  std::vector<double> coords{3, 0, 0};
  // Neither this field nor the next has terms, so both checks have to come before the shortcut
  // that reports success for an empty field.
  auto uninitialised = testing::field(coords, 3);
  EXPECT_EQ(bfgs_minimize(uninitialised, 10, 1e-4).error().message(), "NotInitialized");
  auto ff = testing::initialized(coords, 3);
  // Adding a view after initialisation leaves num_points at 1 while there are now two positions.
  // Positions must not be added or removed without initialising again.
  ff.positions.emplace_back(coords.data(), 3);
  EXPECT_EQ(bfgs_minimize(ff, 10, 1e-4).error().message(),
            "PositionCountMismatch { num_points: 1, position_count: 2 }");
}

// Convergence is found inside the first iteration, so the count is 1 and not 0. The comparison of
// coordinates is exact.
TEST(BfgsMinimize, AStartAtTheMinimumHasConverged) {
  std::vector<double> coords{1, -2, 0.5};
  auto ff = testing::initialized(coords, 3);
  ff.contribs.push_back(
      std::make_unique<BowlTerm>(std::vector<double>{1, -2, 0.5}, std::vector<double>{1, 1, 1}, 0));
  EXPECT_EQ(bfgs_minimize(ff, 10, 1e-4).value(), (BfgsOutcome{0, 1}));
  EXPECT_EQ(coords, (std::vector<double>{1, -2, 0.5}));
}

TEST(BfgsMinimize, ALineSearchThatRefusesEveryStepLeavesNoTrialDistancesBehind) {
  // The spring sits at its rest length; the fixed gradient points along the
  // bond, so every step it asks for stretches the spring and is refused. The
  // energy of the returned coordinates must be that of the start.
  std::vector<double> coords{0, 0, 0, 1, 0, 0};
  auto ff = testing::initialized(coords, 3);
  ff.contribs.push_back(std::make_unique<testing::SpringTerm>(0, 1, 1.0, 1.0));
  ff.contribs.push_back(std::make_unique<testing::FixedGradientTerm>(std::vector<double>{1, 0, 0, 0, 0, 0}));
  auto outcome = bfgs_minimize(ff, 10, 1e-4);
  ASSERT_TRUE(outcome) << outcome.error().message();
  EXPECT_EQ(coords, (std::vector<double>{0, 0, 0, 1, 0, 0}));
  // calc_energy reads cached distances, so a stretched length left over from a refused trial step
  // would show here as a positive energy. Exactly 0.0 means the cache agrees with the restored
  // coordinates.
  EXPECT_EQ(ff.calc_energy().value(), 0.0);
}

// No scaling factor brings infinity down to a finite bound, and NaN fails every comparison, so
// neither can give a direction that is known to lead downhill. The call must end with an error
// instead of searching along it.
TEST(BfgsMinimize, AGradientWithoutADownhillDirectionIsABadDirection) {
  for (double g : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    std::vector<double> coords{0, 0, 0};
    auto ff = testing::initialized(coords, 3);
    ff.contribs.push_back(std::make_unique<testing::FixedGradientTerm>(std::vector<double>{g, 0, 0}));
    EXPECT_EQ(bfgs_minimize(ff, 10, 1e-4).error().message(), "OptimizerBadDirection") << g;
  }
}

TEST(BfgsMinimize, ConvergenceTestUsesTheMagnitudeOfTheEnergy) {
  // Shifting the energy far below zero loosens the gradient test as much as
  // shifting it far above: both runs stop after the same iterations.
  auto run = [](double offset) {
    std::vector<double> coords{3.0, -2.0, 1.0};
    auto ff = testing::initialized(coords, 3);
    ff.contribs.push_back(
        std::make_unique<BowlTerm>(std::vector<double>{0, 0, 0}, std::vector<double>{1, 4, 9}, 0.3));
    ff.contribs.push_back(std::make_unique<testing::FixedGradientTerm>(std::vector<double>{}));
    // Adds a constant to the energy and nothing to the gradient, so the path to the minimum is the
    // same for each offset and only the stopping test can tell the runs apart.
    struct Offset final : ForceFieldContrib {
      double v;
      explicit Offset(double x) : v(x) {}
      std::expected<double, ForceFieldKernelError> energy(const EvaluationContext&) const override {
        return v;
      }
      std::expected<void, ForceFieldKernelError> gradient(const EvaluationContext&,
                                                          std::span<double>) const override {
        return {};
      }
      std::unique_ptr<ForceFieldContrib> clone_box() const override {
        return std::make_unique<Offset>(*this);
      }
    };
    ff.contribs.push_back(std::make_unique<Offset>(offset));
    return bfgs_minimize(ff, 200, 1e-4).value();
  };
  // Equality covers both fields of the outcome. If the signed energy were used, -1e6 would not
  // loosen the test as 1e6 does and the counts could differ. The run without an offset has the
  // strictest test, so it may not stop earlier than the shifted ones.
  EXPECT_EQ(run(-1e6), run(1e6));
  EXPECT_LE(run(1e6).iterations, run(0.0).iterations);
}

}  // namespace
}  // namespace brevantis::forcefield::optimizer
