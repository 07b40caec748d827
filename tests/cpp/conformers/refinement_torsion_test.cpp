/*
 * Checks the experimental torsion term on its own, with four or five points and no refinement
 * around it. Energies are compared with hand-computed values, and gradients with finite
 * differences of those energies, so the gradient tests build on the energy test. Gradients are
 * added into a buffer supplied by the caller, which is why several tests fill it beforehand and
 * look at what is left.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "conformers/construction/experimental_torsion.hpp"
#include "forcefield/forcefield_errors.hpp"

namespace brevantis::conformers::construction {
namespace {

using forcefield::EvaluationContext;

// Four points i, j, k, l with the dihedral phi (degrees) about j-k on the x axis.
std::vector<double> dihedral(double phi_degrees) {
  const double phi = phi_degrees * std::numbers::pi / 180.0;
  // Point i lies on the +y side and l is turned by phi around the x axis, so 0 puts both on the
  // same side (cis) and 180 on opposite sides (trans). Their x values don't affect the dihedral.
  return {0.3, 1.0, 0.0, 0.0, 0.0, 0.0, 1.5, 0.0, 0.0, 1.9, std::cos(phi), std::sin(phi)};
}

EvaluationContext context(const std::vector<double>& x) {
  EvaluationContext ctx;
  ctx.positions = x;
  ctx.dimension = 3;
  ctx.num_points = static_cast<uint32_t>(x.size() / 3);
  ctx.initialized = true;
  return ctx;
}

// The owner is the point count that the gradient buffer is sized for, three values per point. The
// term's fields start with the force constants, so v comes before signs in the braces.
ExperimentalTorsionContrib one_term(std::array<int32_t, 6> signs, std::array<double, 6> v,
                                    std::array<uint64_t, 4> atoms = {0, 1, 2, 3}, uint64_t owner = 4) {
  ExperimentalTorsionContrib c;
  c.owner = owner;
  c.terms.push_back({v, signs, atoms});
  return c;
}

TEST(ExperimentalTorsion, EnergyAtKnownAngles) {
  struct Case {
    const char* what;
    std::array<int32_t, 6> signs;
    std::array<double, 6> v;
    double phi;
    double energy;
  };
  // Each entry n contributes V x (1 + s cos(n phi)). One-fold, V = 10, s = +1 gives 10 x 2 = 20 at
  // 0 degrees; six-fold, V = 2, s = -1 at 30 degrees gives 2 x (1 - cos 180) = 4.
  const Case cases[] = {
      {"one-fold, s = +1: minimum trans", {1, 1, 1, 1, 1, 1}, {10, 0, 0, 0, 0, 0}, 180.0, 0.0},
      {"one-fold, s = +1: maximum cis", {1, 1, 1, 1, 1, 1}, {10, 0, 0, 0, 0, 0}, 0.0, 20.0},
      {"one-fold, s = -1: minimum cis", {-1, 1, 1, 1, 1, 1}, {10, 0, 0, 0, 0, 0}, 0.0, 0.0},
      {"first table row at trans", {-1, 1, 1, 1, 1, 1}, {78.2, 0, 0, 0, 0, 0}, 180.0, 156.4},
      {"two-fold double bond at cis", {1, -1, 1, 1, 1, 1}, {0, 100, 0, 0, 0, 0}, 0.0, 0.0},
      {"two-fold double bond at trans", {1, -1, 1, 1, 1, 1}, {0, 100, 0, 0, 0, 0}, 180.0, 0.0},
      {"two-fold double bond at 90", {1, -1, 1, 1, 1, 1}, {0, 100, 0, 0, 0, 0}, 90.0, 200.0},
      {"three-fold at 60", {1, 1, 1, 1, 1, 1}, {0, 0, 5, 0, 0, 0}, 60.0, 0.0},
      {"six-fold at 30", {1, 1, 1, 1, 1, -1}, {0, 0, 0, 0, 0, 2}, 30.0, 4.0},
  };
  for (const Case& c : cases) {
    const auto x = dihedral(c.phi);
    EXPECT_NEAR(*one_term(c.signs, c.v).energy(context(x)), c.energy, 1e-9) << c.what;
  }
}

TEST(ExperimentalTorsion, CollinearPointsCountAsNinetyDegreesAndAddNoGradient) {
  // Points 0, 1 and 2 lie on one line, so the dihedral is undefined. Counting it as 90 degrees
  // gives 100 x (1 - cos 180) = 200.
  const std::vector<double> x{0, 0, 0, 1, 0, 0, 2, 0, 0, 2, 1, 0};
  const auto term = one_term({1, -1, 1, 1, 1, 1}, {0, 100, 0, 0, 0, 0});
  EXPECT_DOUBLE_EQ(*term.energy(context(x)), 200.0);
  // A non-zero start tells "nothing added" apart from "overwritten with zeros".
  std::vector<double> g(12, 0.5);
  ASSERT_TRUE(term.gradient(context(x), g).has_value());
  EXPECT_EQ(g, std::vector<double>(12, 0.5));
}

TEST(ExperimentalTorsion, GradientMatchesFiniteDifferencesForEveryMultiplicity) {
  // A general geometry off every symmetry axis.
  const std::vector<double> x0{0.4, 1.1, 0.2, 0.0, 0.0, 0.0, 1.5, 0.1, -0.1, 2.1, 0.7, 0.9};
  // One multiplicity and one sign at a time, so an error in a single series term can't be masked
  // by the others.
  for (size_t m = 0; m < 6; ++m) {
    for (int32_t sign : {1, -1}) {
      std::array<int32_t, 6> signs{1, 1, 1, 1, 1, 1};
      std::array<double, 6> v{};
      signs[m] = sign;
      v[m] = 7.5;
      const auto term = one_term(signs, v);
      std::vector<double> g(12, 0.0);
      ASSERT_TRUE(term.gradient(context(x0), g).has_value());
      for (size_t q = 0; q < 12; ++q) {
        auto plus = x0, minus = x0;
        plus[q] += 1e-6;
        minus[q] -= 1e-6;
        // Central difference: the two points are 2e-6 apart, hence the divisor.
        const double numeric = (*term.energy(context(plus)) - *term.energy(context(minus))) / 2e-6;
        EXPECT_NEAR(g[q], numeric, 1e-5)
            << "multiplicity " << m + 1 << " sign " << sign << " coordinate " << q;
      }
    }
  }
}

TEST(ExperimentalTorsion, NoGradientAtEclipsedOrAnti) {
  for (double phi : {0.0, 180.0}) {
    const auto x = dihedral(phi);
    std::vector<double> g(12, 0.0);
    // All six multiplicities are active at once. Each slope goes with sin(n phi), which vanishes
    // at 0 and 180 degrees; a division by sin(phi) would give NaN there and fail the check.
    ASSERT_TRUE(one_term({1, 1, 1, 1, 1, 1}, {3, 4, 5, 6, 7, 8}).gradient(context(x), g).has_value());
    for (double v : g) EXPECT_NEAR(v, 0.0, 1e-9) << phi;
  }
}

TEST(ExperimentalTorsion, GradientWithoutARowForAnAtomFailsAfterTheEarlierTerms) {
  // Five points; the owner counts four, so the gradient holds four rows.
  auto x = dihedral(60.0);
  x.insert(x.end(), {3.0, 1.0, 1.0});
  auto term = one_term({1, 1, 1, 1, 1, 1}, {5, 0, 0, 0, 0, 0});
  // The second term uses atom 4, whose row would start at index 12, just past the end of the
  // buffer.
  term.terms.push_back({{5, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, {1, 2, 3, 4}});
  std::vector<double> g(12, 0.0);
  auto r = term.gradient(context(x), g);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "BadIndex");
  std::vector<double> first_only(12, 0.0);
  ASSERT_TRUE(one_term({1, 1, 1, 1, 1, 1}, {5, 0, 0, 0, 0, 0}).gradient(context(x), first_only).has_value());
  // The buffer isn't rolled back on failure: it keeps the share of the first term, so a caller
  // must not treat it as untouched after an error.
  EXPECT_EQ(g, first_only);
}

TEST(ExperimentalTorsion, EmptyTermAndCloneAreIndependent) {
  const auto x = dihedral(75.0);
  ExperimentalTorsionContrib empty;
  empty.owner = 4;
  EXPECT_EQ(*empty.energy(context(x)), 0.0);
  std::vector<double> g(12, 1.0);
  ASSERT_TRUE(empty.gradient(context(x), g).has_value());
  EXPECT_EQ(g, std::vector<double>(12, 1.0));

  auto original = one_term({1, 1, 1, 1, 1, 1}, {5, 0, 0, 0, 0, 0});
  const double before = *original.energy(context(x));
  auto copy = original.clone_box();
  // Raising the constant tenfold would take the energy from about 6.3 to 63, so a clone that
  // shared its terms with the original would be noticed.
  original.terms[0].force_constants[0] = 50.0;
  EXPECT_DOUBLE_EQ(*copy->energy(context(x)), before);
}

}  // namespace
}  // namespace brevantis::conformers::construction
