/*
 * Pins down the force field kernel on a few points whose distances, energies and gradients can be
 * worked out by hand. A field is built over coordinate spans, initialised, given stub terms and
 * then evaluated; the same distance cache sits behind the energy and gradient calls, so much
 * depends on which call fills it and which resets it. Errors are compared through their message
 * text, which makes the wording and the order of the checks part of the contract. The pair
 * columns, the torsion cosine and the error types are checked directly, without a field.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "forcefield/force_field.hpp"
#include "forcefield_fixtures.hpp"

namespace brevantis::forcefield {
namespace {

using testing::FixedGradientTerm;
using testing::SpringTerm;

// The term receives a handle to the counter, so a use count of 1 at the end shows that the failed
// call destroyed the term along with the field moved into it. A caller cannot recover terms after
// this error.
TEST(ForceFieldKernel, InitializeWithoutPointsFailsAndDropsTheTerms) {
  ForceField ff(3);
  auto alive = std::make_shared<int>(0);
  ff.contribs.push_back(std::make_unique<SpringTerm>(0, 1, 1.0, 1.0, alive));
  auto result = ForceField::initialize(std::move(ff));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "NoPoints");
  EXPECT_EQ(alive.use_count(), 1);
}

// Twelve coordinates in three dimensions make 4 points, and the packed triangle with its diagonal
// needs 4 * 5 / 2 = 10 entries. Each starts at -1.0, a value no real distance can take, so it can
// mark an empty slot. The 64-bit index 2^32 + 2 is narrowed without an error and arrives as 2.
TEST(ForceFieldKernel, InitializeSizesThePackedCacheAndKeepsLow32BitsOfFixedPoints) {
  std::vector<double> coords(12, 0.0);
  auto ff = testing::field(coords, 3);
  const std::array<uint64_t, 1> fixed{(uint64_t{1} << 32) + 2};
  ASSERT_TRUE(ff.initialize_in_place(fixed));
  EXPECT_EQ(ff.num_points, 4u);
  EXPECT_EQ(ff.matrix_size, 10u);
  EXPECT_EQ(ff.dist_cache, std::vector<double>(10, -1.0));
  EXPECT_EQ(ff.fixed_points, std::vector<uint32_t>{2});
}

// With no terms, calc_energy and calc_grad return early and leave the caller's buffers as they
// were: 42.0 and the row of fives survive. scaled_gradient differs, since it clears its output
// first and still reports the base factor 0.1.
TEST(ForceFieldKernel, WithoutTermsEnergyIsZeroAndNothingIsTouched) {
  std::vector<double> coords{0, 0, 0, 1, 0, 0};
  auto ff = testing::initialized(coords, 3);
  ff.fixed_points.push_back(7);  // not examined without terms
  std::vector<double> per_term{42.0};
  EXPECT_EQ(ff.calc_energy(&per_term).value(), 0.0);
  EXPECT_EQ(per_term, std::vector<double>{42.0});
  std::vector<double> g(6, 5.0);
  ASSERT_TRUE(ff.calc_grad(g, true));
  EXPECT_EQ(g, std::vector<double>(6, 5.0));
  EXPECT_EQ(ff.scaled_gradient(coords, g).value(), 0.1);
  EXPECT_EQ(g, std::vector<double>(6, 0.0));
}

// The field has coordinates but was never initialised, so point count and cache size are not set
// up yet. Having no terms does not excuse it: this check comes before the shortcut for an empty
// field.
TEST(ForceFieldKernel, EvaluationsRefuseAnUninitialisedField) {
  std::vector<double> coords{0, 0, 0};
  auto ff = testing::field(coords, 3);
  std::vector<double> g(3);
  EXPECT_EQ(ff.calc_energy().error().message(), "NotInitialized");
  EXPECT_EQ(ff.energy_at(coords).error().message(), "NotInitialized");
  EXPECT_EQ(ff.scaled_gradient(coords, g).error().message(), "NotInitialized");
  EXPECT_EQ(ff.calc_grad(g, false).error().message(), "NotInitialized");
  EXPECT_EQ(ff.flatten_positions().error().message(), "NotInitialized");
}

// For i <= j the slot is i + j * (j + 1) / 2, whatever the argument order: (1, 0) lands in slot 1,
// (1, 1) in slot 2 and (2, 0) in slot 3. The diagonal has slots of its own, filled with 0.0.
TEST(ForceFieldKernel, DistancesArePackedAndCachedOnce) {
  std::vector<double> coords{0, 0, 0, 3, 4, 0, 0, 0, 1};
  auto ff = testing::initialized(coords, 3);
  // The context refers to the field's own cache, so what distance() stores shows up in
  // ff.dist_cache, and a value planted there is read back.
  EvaluationContext ctx{coords, ff.dist_cache, 3, 3, ff.matrix_size, true};
  EXPECT_EQ(ForceField::distance(ctx, 1, 1).value(), 0.0);
  EXPECT_EQ(ff.dist_cache[1 + 1 * 2 / 2], 0.0);
  EXPECT_EQ(ForceField::distance(ctx, 1, 0).value(), 5.0);
  EXPECT_EQ(ff.dist_cache[0 + 1], 5.0);
  // A cached value is returned without looking at the coordinates again.
  ff.dist_cache[0 + 2 * 3 / 2] = 9.0;
  EXPECT_EQ(ForceField::distance(ctx, 2, 0).value(), 9.0);
  EXPECT_EQ(ForceField::distance(ctx, 3, 0).error().message(),
            "IndexOutOfRange { argument: I, index: 3, upper_bound: 3 }");
  EXPECT_EQ(ForceField::distance(ctx, 0, 5).error().message(),
            "IndexOutOfRange { argument: J, index: 5, upper_bound: 3 }");
  // The pair (0, 1) is in range and already cached as 5, yet the flag alone makes the call fail.
  ctx.initialized = false;
  EXPECT_EQ(ForceField::distance(ctx, 0, 1).error().message(), "NotInitialized");
}

// calc_energy trusts cached distances even after the coordinates move, so whoever changes
// positions must reset the cache first. energy_at clears it on its own: with the second point at x
// = 3 it returns (3 - 1)^2 = 4, while calc_energy still answers 1.
TEST(ForceFieldKernel, CalcEnergyReusesTheCacheWhileTheEnergyFunctorResetsIt) {
  std::vector<double> coords{0, 0, 0, 2, 0, 0};
  auto ff = testing::initialized(coords, 3);
  ff.contribs.push_back(std::make_unique<SpringTerm>(0, 1, 1.0, 1.0));
  std::vector<double> per_term;
  EXPECT_DOUBLE_EQ(ff.calc_energy(&per_term).value(), 1.0);  // (2-1)^2
  EXPECT_EQ(per_term.size(), 1u);
  coords[3] = 3.0;  // the views see it; the cache still holds 2
  EXPECT_DOUBLE_EQ(ff.calc_energy().value(), 1.0);
  EXPECT_DOUBLE_EQ(ff.energy_at(coords).value(), 4.0);
}

// With two points the valid indices are 0 and 1, so 2 is the first bad one. The field accepts the
// late push and reports it during gradient evaluation, which is why the index is checked there and
// not just at initialisation.
TEST(ForceFieldKernel, FixedPointAtTheBoundIsABadFixedPoint) {
  std::vector<double> coords{0, 0, 0, 2, 0, 0};
  auto ff = testing::initialized(coords, 3);
  ff.contribs.push_back(std::make_unique<SpringTerm>(0, 1, 1.0, 2.0));
  ff.fixed_points.push_back(2);
  std::vector<double> g(6, 0.0);
  const char* text = "BadFixedPoint { index: 2, upper_bound: 2 }";
  EXPECT_EQ(ff.scaled_gradient(coords, g).error().message(), text);
  EXPECT_EQ(ff.calc_grad(g, true).error().message(), text);
  std::fill(g.begin(), g.end(), 0.0);
  EXPECT_TRUE(ff.calc_grad(g, false));  // fixed points not examined
}

// The spring pulls equally on both ends, 2 * (2 - 1) = 2 along x. Only the row of point 1 keeps
// its value; the opposite entry of the fixed point 0 is overwritten with zero after the terms have
// added theirs.
TEST(ForceFieldKernel, FixedPointRowsAreZeroed) {
  std::vector<double> coords{0, 0, 0, 2, 0, 0};
  auto ff = testing::initialized(coords, 3);
  ff.contribs.push_back(std::make_unique<SpringTerm>(0, 1, 1.0, 1.0));
  ff.fixed_points.push_back(0);
  std::vector<double> g(6, 0.0);
  ASSERT_TRUE(ff.calc_grad(g, true));
  EXPECT_EQ(g, (std::vector<double>{0, 0, 0, 2, 0, 0}));
}

// Entries are first multiplied by 0.1. If the largest is then above 10, a second factor starts at
// 0.1 and is halved until the product is at most 10. For 2500 that gives 250, then 25, 12.5 and
// 6.25, so the second factor ends at 0.025. The entries carry both factors, 0.1 * 0.025, but the
// return value is the second one alone. The buffer starts at 7.0 to show that old contents do not
// leak into the sum.
TEST(ForceFieldKernel, GradientScalingFollowsTheLargestEntry) {
  struct Case {
    const char* name;
    double raw;
    double entry_factor;
    double returned;
  };
  const Case cases[] = {
      {"at most 10 after the first scaling", 80.0, 0.1, 0.1},
      {"25 keeps the second factor at 0.1", 250.0, 0.1 * 0.1, 0.1},
      {"250 halves twice", 2500.0, 0.1 * 0.025, 0.025},
  };
  for (const Case& c : cases) {
    std::vector<double> coords{0, 0, 0};
    auto ff = testing::initialized(coords, 3);
    ff.contribs.push_back(std::make_unique<FixedGradientTerm>(std::vector<double>{c.raw, -1.0, 0.0}));
    std::vector<double> g(3, 7.0);
    EXPECT_DOUBLE_EQ(ff.scaled_gradient(coords, g).value(), c.returned) << c.name;
    EXPECT_DOUBLE_EQ(g[0], c.raw * c.entry_factor) << c.name;
    EXPECT_DOUBLE_EQ(g[1], -c.entry_factor) << c.name;
  }
}

// The first view is longer than the dimension, and its fourth value, 99, must not shift the second
// point in the flat array.
TEST(ForceFieldKernel, FlattenCopiesTheFirstDimensionValuesOfEveryView) {
  std::vector<double> a{1, 2, 3, 99}, b{4, 5, 6};
  ForceField ff(3);
  ff.positions = {std::span<double>(a), std::span<double>(b)};
  ASSERT_TRUE(ff.initialize_in_place());
  EXPECT_EQ(ff.flatten_positions().value(), (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

// When both points are bad the first is named, as with 9 and 4. A refused push must leave every
// column at its old length, because a term is read by one shared row number across them; after two
// failures there is still one row.
TEST(ForceFieldKernel, PairPushChecksBothPointsAndKeepsColumnsEqual) {
  PairColumns cols;
  ASSERT_TRUE(kernel::push_pair_term(cols, 4, 3, 0, 1.5));
  EXPECT_EQ(kernel::push_pair_term(cols, 4, 1, 4, 2.0).error().message(),
            "BondIndexOutOfRange { argument: Second, index: 4, upper_bound: 4 }");
  EXPECT_EQ(kernel::push_pair_term(cols, 4, 9, 4, 2.0).error().message(),
            "BondIndexOutOfRange { argument: First, index: 9, upper_bound: 4 }");
  EXPECT_EQ(cols.first, std::vector<uint16_t>{3});
  EXPECT_EQ(cols.second.size(), 1u);
  EXPECT_EQ(cols.value, std::vector<double>{1.5});
  EXPECT_EQ(cols.is_1_4, std::vector<uint8_t>{0});
  EXPECT_EQ(cols.dielectric, std::vector<uint8_t>{1});
}

// The first three points share a line, so the plane they should span is undefined and its normal
// has zero length. A NaN cosine would fail both comparisons. The second set puts the end points on
// opposite sides of the x axis, which is a torsion of 180 degrees and a cosine of -1.
TEST(ForceFieldKernel, TorsionCosineOfCollinearPointsStaysBounded) {
  const std::vector<double> x{0, 0, 0, 1, 0, 0, 2, 0, 0, 2, 1, 0};
  const auto t = geometry::torsion_cosine(x, 0, 1, 2, 3);
  EXPECT_EQ(t.d1, 1e-5);
  EXPECT_GE(t.cos_phi, -1.0);
  EXPECT_LE(t.cos_phi, 1.0);
  const std::vector<double> trans{1, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1, 0};
  EXPECT_NEAR(geometry::torsion_cosine(trans, 0, 1, 2, 3).cos_phi, -1.0, 1e-12);
}

// Each wrapper prints its source inside its own text and also hands it out through cause(), one
// layer at a time: the serial error leads to the minimiser error, and that one to the kernel
// error.
TEST(ForceFieldKernel, ErrorTextsAreDebugForms) {
  using K = ForceFieldKernelError;
  EXPECT_EQ(K(K::AngleOutOfRange{AngleBound::Maximum}).message(), "AngleOutOfRange { bound: Maximum }");
  EXPECT_EQ(K(K::TorsionAddressOutsideDefinedSource{-3, 8}).message(),
            "TorsionAddressOutsideDefinedSource { index: -3, buffer_len: 8 }");
  EXPECT_EQ(K(K::PositionCountMismatch{3, 2}).message(),
            "PositionCountMismatch { num_points: 3, position_count: 2 }");
  const MinimizeError m = MinimizeError::FinalEnergy{K::NotInitialized{}};
  EXPECT_EQ(m.message(), "FinalEnergy(NotInitialized)");
  ASSERT_NE(m.cause(), nullptr);
  EXPECT_EQ(m.cause()->message(), "NotInitialized");
  const SerialOptimizationError s = SerialOptimizationError::Optimization{0, 3, m};
  EXPECT_EQ(s.message(),
            "Optimization { input_index: 0, conformer_id: 3, source: FinalEnergy(NotInitialized) }");
  EXPECT_EQ(s.cause()->message(), m.message());
  EXPECT_EQ(SerialResultCapacityError(4, 3).message(),
            "SerialResultCapacityError { conformers: 4, result_slots: 3 }");
  EXPECT_EQ(
      ForceFieldIndexError(ForceFieldIndexError::IndexOutOfRange{TorsionTermArgument::Third, 7, 4}).message(),
      "IndexOutOfRange { argument: Third, index: 7, upper_bound: 4 }");
}

}  // namespace
}  // namespace brevantis::forcefield
