/*
 * Checks single force-field terms in isolation: each test sets a term's parameters by hand, places
 * two to four points and compares energy, gradient or error text with a value worked out
 * beforehand. Two helpers, energy_of and gradient_of, build a fresh evaluation context per call,
 * so no cached value passes from one geometry to the next. Two geometry helpers place points at a
 * chosen angle or dihedral. The broadest test sets gradients against the energies, while the
 * others pin the energies themselves, so the two kinds need each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "forcefield/uff/terms.hpp"
#include "forcefield_fixtures.hpp"

namespace brevantis::forcefield::uff {
namespace {

using std::numbers::pi;

// The coordinates are taken by value and stay alive beside the context for the whole call. The
// cache has one slot per unordered pair, self-pairs included: 3 points need 3 * 4 / 2 = 6 slots
// and 4 points need 10, the sizes written out in the error tests below. It is filled with -1.0, a
// value that no distance can have.
double energy_of(const ForceFieldContrib& term, std::vector<double> coords) {
  const uint32_t n = static_cast<uint32_t>(coords.size() / 3);
  std::vector<double> cache(n * (n + 1) / 2, -1.0);
  EvaluationContext ctx{coords, cache, 3, n, static_cast<uint32_t>(cache.size()), true};
  return term.energy(ctx).value();
}

// The gradient vector starts at zero, so what comes back is this term's contribution alone, three
// numbers per point in point order.
std::vector<double> gradient_of(const ForceFieldContrib& term, std::vector<double> coords) {
  const uint32_t n = static_cast<uint32_t>(coords.size() / 3);
  std::vector<double> cache(n * (n + 1) / 2, -1.0);
  EvaluationContext ctx{coords, cache, 3, n, static_cast<uint32_t>(cache.size()), true};
  std::vector<double> g(coords.size(), 0.0);
  // An ASSERT macro returns without a value and would not compile in a function that returns a
  // vector, so a failure is recorded here and the vector still comes back.
  EXPECT_TRUE(term.gradient(ctx, g));
  return g;
}

// Points 0 and 2 at angle theta about point 1 (unit arms).
std::vector<double> angle_at(double theta) { return {1, 0, 0, 0, 0, 0, std::cos(theta), std::sin(theta), 0}; }

// Dihedral phi about the bond 1-2 along x.
std::vector<double> torsion_at(double phi) {
  // Point 3 is swung about the x axis through point 2. At phi = 0 it lies on the same side as
  // point 0, at (1.5, 1, 0); at phi = pi it is opposite, at (1.5, -1, 0).
  return {0, 1, 0, 0, 0, 0, 1.5, 0, 0, 1.5, std::cos(phi), std::sin(phi)};
}

// Points 0 and 2 are the ends and point 1 the vertex, as in angle_at. The order is stored
// unchecked, which lets the tests pass 7 and see the term refuse it.
UffAngleBendContrib angle(uint32_t order, double theta0 = 2.0 * pi / 3.0) {
  UffAngleBendContrib t;
  t.force_constant = 3.0;
  t.theta0 = theta0;
  t.idx1 = 0;
  t.idx2 = 1;
  t.idx3 = 2;
  t.order = order;
  // Order 0 is the general form c0 + c1 cos t + c2 cos 2t, which needs its coefficients fitted to
  // theta0. For 120 degrees c2 = 1/3, c1 = 2/3 and c0 = 1/2, and the sum at 120 degrees is 1/2 -
  // 1/3 - 1/6 = 0. The division by the squared sine rules out a theta0 of 0 or pi here.
  if (order == 0) {
    const double s2 = std::sin(theta0) * std::sin(theta0);
    t.c2 = 1.0 / (4.0 * s2);
    t.c1 = -4.0 * t.c2 * std::cos(theta0);
    t.c0 = t.c2 * (2.0 * std::cos(theta0) * std::cos(theta0) + 1.0);
  }
  return t;
}

// The expected energies below follow v / 2 * (1 - cos_term * cos(order * phi)), so v is the full
// height between minimum and maximum.
UffTorsionContrib torsion(uint32_t order, double cos_term, double v = 4.0) {
  UffTorsionContrib t;
  t.force_constant = v;
  t.cos_term = cos_term;
  t.idx1 = 0;
  t.idx2 = 1;
  t.idx3 = 2;
  t.idx4 = 3;
  t.order = order;
  return t;
}

TEST(UffTerms, GradientsMatchFiniteDifferencesOfTheEnergy) {
  // These four points have no symmetry and no bond along an axis, so errors that cancel in the
  // tidy geometries can still show.
  const std::vector<double> skew{0.1, 1.2, -0.3, 0.0, 0.05, 0.1, 1.4, -0.2, 0.15, 2.1, 0.9, 0.8};
  // The second index, 1, is the central atom, which sits at the origin in the pyramid below. The 6
  // or 15 is its atomic number, and the final flag selects the stiffer carbonyl constant.
  const auto c_inv = UffInversionContrib::new_(4, 0, 1, 2, 3, 6, false).value();
  const auto carbonyl_inv = UffInversionContrib::new_(4, 0, 1, 2, 3, 6, true).value();
  const auto p_inv = UffInversionContrib::new_(4, 0, 1, 2, 3, 15, false).value();
  const std::vector<double> pyramid{1, 0, 0.3, 0, 0, 0, -0.5, 0.86, 0.3, -0.5, -0.86, 0.35};
  struct Case {
    const char* name;
    std::unique_ptr<ForceFieldContrib> term;
    std::vector<double> coords;
  };
  std::vector<Case> cases;
  cases.push_back({"bond stretched",
                   std::make_unique<UffBondStretchContrib>(1.1, 700.0, 0, 1),
                   {0, 0, 0, 1.3, 0.4, -0.2}});
  cases.push_back({"bond compressed",
                   std::make_unique<UffBondStretchContrib>(1.5, 700.0, 1, 0),
                   {0, 0, 0, 0.9, 0.1, 0.2}});
  for (uint32_t order : {0u, 1u, 2u, 3u, 4u}) {
    cases.push_back({"angle order", std::make_unique<UffAngleBendContrib>(angle(order)), angle_at(1.9)});
    // 0.35 rad is about 20 degrees, where orders 1 to 4 carry the steep exponential correction
    // checked in the angle test below; its derivative has to be in the gradient too.
    cases.push_back(
        {"angle near closing", std::make_unique<UffAngleBendContrib>(angle(order)), angle_at(0.35)});
  }
  cases.push_back(
      {"angle small ring", std::make_unique<UffAngleBendContrib>(angle(0, pi / 3.0)), angle_at(1.3)});
  // Order 4 would fail here, since the torsion refuses it (see TorsionEnergies).
  for (uint32_t order : {2u, 3u, 6u}) {
    for (double cos_term : {1.0, -1.0}) {
      cases.push_back(
          {"torsion", std::make_unique<UffTorsionContrib>(torsion(order, cos_term)), torsion_at(0.7)});
      cases.push_back({"torsion skew", std::make_unique<UffTorsionContrib>(torsion(order, cos_term)), skew});
    }
  }
  cases.push_back({"inversion carbon", std::make_unique<UffInversionContrib>(c_inv), pyramid});
  cases.push_back({"inversion carbonyl", std::make_unique<UffInversionContrib>(carbonyl_inv), skew});
  cases.push_back({"inversion phosphorus", std::make_unique<UffInversionContrib>(p_inv), pyramid});
  // The near pair is about 2.96 apart, inside the 3.5 minimum and so repulsive; the far pair is
  // about 5.13 apart and attractive. The second has its indices swapped, which checks the sign
  // given to each end.
  cases.push_back(
      {"vdw near", std::make_unique<UffVdwContrib>(3.5, 0.1, 35.0, 0, 1), {0, 0, 0, 2.9, 0.5, 0.3}});
  cases.push_back(
      {"vdw far", std::make_unique<UffVdwContrib>(3.5, 0.1, 35.0, 1, 0), {0, 0, 0, 4.9, 1.5, 0.3}});
  for (const Case& c : cases) testing::expect_gradient_matches_energy(*c.term, c.coords, c.name, 1e-4);
}

TEST(UffTerms, BondAtRestHasNoEnergyOrGradient) {
  const UffBondStretchContrib bond(1.5, 700.0, 0, 1);
  EXPECT_EQ(energy_of(bond, {0, 0, 0, 1.5, 0, 0}), 0.0);
  EXPECT_EQ(gradient_of(bond, {0, 0, 0, 1.5, 0, 0}), std::vector<double>(6, 0.0));
  // A harmonic spring stretched by 0.5: half of 700 times 0.25 gives 87.5.
  EXPECT_DOUBLE_EQ(energy_of(bond, {0, 0, 0, 2.0, 0, 0}), 0.5 * 700.0 * 0.25);
  // Coincident points are pushed apart by a fixed amount.
  EXPECT_EQ(gradient_of(bond, {1, 1, 1, 1, 1, 1}), (std::vector<double>{7, 7, 7, -7, -7, -7}));
}

TEST(UffTerms, AngleFormsAtTheirTellingAngles) {
  // Order 1 has its minimum at 180 degrees: 3 * (1 + cos t) is 0 there and 3 at a right angle.
  EXPECT_NEAR(energy_of(angle(1, pi), angle_at(pi)), 0.0, 1e-12);
  EXPECT_NEAR(energy_of(angle(1, pi), angle_at(pi / 2)), 3.0, 1e-12);
  EXPECT_NEAR(energy_of(angle(3), angle_at(2.0 * pi / 3.0)), 0.0, 1e-12);
  EXPECT_NEAR(energy_of(angle(3), angle_at(pi / 3.0)), 3.0 * 2.0 / 9.0, 1e-12);  // cos 3t = -1, no correction
  EXPECT_NEAR(energy_of(angle(0), angle_at(2.0 * pi / 3.0)), 0.0, 1e-12);
  const double theta = 20.0 * pi / 180.0;
  for (uint32_t order : {1u, 2u, 3u, 4u}) {
    auto t = angle(order);
    t.force_constant = 0.0;  // leaves the correction alone
    const double correction = std::exp(-20.0 * (theta - t.theta0 + 0.25));
    // The tolerance is relative because the correction is huge: with theta0 at 120 degrees the
    // exponent is about 29.9 and the value about 9.7e12, where neighbouring doubles lie much
    // further apart than 1e-12.
    EXPECT_NEAR(energy_of(t, angle_at(theta)), correction, 1e-12 * correction) << order;
  }
  auto bad = angle(7);
  std::vector<double> coords = angle_at(1.0);
  std::vector<double> cache(6, -1.0);
  EvaluationContext ctx{coords, cache, 3, 3, 6, true};
  EXPECT_EQ(bad.energy(ctx).error().message(), "AngleBadOrder { order: 7 }");
}

TEST(UffTerms, AngleWithAnEndOnItsVertexStaysFinite) {
  // Point 0 on the vertex: the angle counts as 90 degrees and gives no
  // gradient (the bond terms move the points apart).
  const std::vector<double> on_vertex{0, 0, 0, 0, 0, 0, 1, 0, 0};
  for (uint32_t order : {0u, 1u, 3u}) {
    const UffAngleBendContrib a = angle(order);
    EXPECT_DOUBLE_EQ(energy_of(a, on_vertex), energy_of(a, angle_at(pi / 2))) << order;
    EXPECT_EQ(gradient_of(a, on_vertex), std::vector<double>(9, 0.0)) << order;
  }
  UffAngleBendContrib bad = angle(0);
  // The order is checked even on this degenerate geometry, so a bad one gives an error and not the
  // zero gradient of the valid orders above.
  bad.order = 7;
  std::vector<double> cache(6, -1.0);
  std::vector<double> g(9, 0.0);
  const EvaluationContext ctx{on_vertex, cache, 3, 3, 6, true};
  EXPECT_EQ(bad.gradient(ctx, g).error().message(), "AngleBadOrder { order: 7 }");
}

TEST(UffTerms, TorsionEnergies) {
  EXPECT_NEAR(energy_of(torsion(3, -1.0), torsion_at(pi)), 0.0, 1e-12);
  EXPECT_NEAR(energy_of(torsion(3, -1.0), torsion_at(0.0)), 4.0, 1e-12);
  // First three points collinear: the dihedral counts as 90 degrees.
  const std::vector<double> collinear{-1, 0, 0, 0, 0, 0, 1.5, 0, 0, 1.5, 1, 0};
  // At 90 degrees cos 270 is 0, so the sign of cos_term drops out and half the barrier is left.
  // Orders 2 and 6 give cos 180 and cos 540, both -1, hence the full 4.
  for (double cos_term : {1.0, -1.0}) EXPECT_NEAR(energy_of(torsion(3, cos_term), collinear), 2.0, 1e-12);
  EXPECT_NEAR(energy_of(torsion(2, 1.0), collinear), 4.0, 1e-12);
  EXPECT_NEAR(energy_of(torsion(6, 1.0), collinear), 4.0, 1e-12);
  std::vector<double> coords = torsion_at(1.0);
  std::vector<double> cache(10, -1.0);
  EvaluationContext ctx{coords, cache, 3, 4, 10, true};
  EXPECT_EQ(torsion(4, 1.0).energy(ctx).error().message(), "TorsionBadOrder { order: 4 }");
}

TEST(UffTerms, InversionCoefficientsAndPlanarEnergy) {
  const auto c = UffInversionContrib::new_(4, 0, 1, 2, 3, 6, false).value();
  EXPECT_EQ(c.force_constant, 2.0);
  // The flag takes precedence over the element: atomic number 7 with the flag set still gets 50 /
  // 3. The division by three shares one centre's barrier among its three inversions.
  EXPECT_DOUBLE_EQ(UffInversionContrib::new_(4, 0, 1, 2, 3, 7, true).value().force_constant, 50.0 / 3.0);
  const std::vector<double> planar{1, 0, 0, 0, 0, 0, -0.5, 0.86, 0, -0.5, -0.86, 0};
  EXPECT_NEAR(energy_of(c, planar), 0.0, 1e-12);
  const auto bi = UffInversionContrib::new_(4, 0, 1, 2, 3, 83, false).value();
  EXPECT_NEAR(bi.c1, 0.0, 1e-12);
  // Here the barrier of 22 is first scaled by the sum of the coefficients and then divided by
  // three.
  EXPECT_DOUBLE_EQ(bi.force_constant, 22.0 / (bi.c0 + bi.c1 + bi.c2) / 3.0);
  // Indices must be below the count passed first, so 4 is already out of range for four points.
  EXPECT_EQ(UffInversionContrib::new_(4, 0, 1, 4, 3, 6, false).error().message(),
            "IndexOutOfRange { argument: Third, index: 4, upper_bound: 4 }");
  // Collinear I, J, K: no plane, so neither energy slope nor gradient.
  const std::vector<double> collinear{1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 1, 0.3};
  EXPECT_EQ(gradient_of(c, collinear), std::vector<double>(12, 0.0));
}

TEST(UffTerms, VanDerWaalsWellAndCutoff) {
  const UffVdwContrib vdw(3.5, 0.1, 35.0, 0, 1);
  EXPECT_NEAR(energy_of(vdw, {0, 0, 0, 3.5, 0, 0}), -0.1, 1e-12);
  EXPECT_EQ(energy_of(vdw, {0, 0, 0, 35.0001, 0, 0}), 0.0);
  EXPECT_EQ(gradient_of(vdw, {0, 0, 0, 35.0001, 0, 0}), std::vector<double>(6, 0.0));
  EXPECT_EQ(energy_of(vdw, {1, 2, 3, 1, 2, 3}), 0.0);
  // The two ends get opposite gradients, so a step downhill moves them apart although their
  // positions give no direction.
  EXPECT_EQ(gradient_of(vdw, {1, 2, 3, 1, 2, 3}), (std::vector<double>{100, 100, 100, -100, -100, -100}));
}

TEST(UffTerms, CloneCopiesEveryField) {
  const UffTorsionContrib t = torsion(6, 1.0, 2.5);
  const auto copy = t.clone_box();
  // The cast shows that the copy made through the base interface keeps its concrete type; the null
  // check must stop the test before the fields are read.
  const auto* c = dynamic_cast<const UffTorsionContrib*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->order, 6u);
  EXPECT_EQ(c->force_constant, 2.5);
  EXPECT_EQ(c->idx4, 3u);
}

}  // namespace
}  // namespace brevantis::forcefield::uff
