/*
 * Checks the least-squares fit of one point list onto another by building a reference from known
 * points with a chosen rotation, shift and optional mirror, then comparing the fitted transform
 * and residual with what went in. The fit takes the reference list first and the probe second, and
 * its transform carries probe points onto the reference. A determinant tells a rotation from a
 * reflection. The later tests pin weights, refused input, a run without sweeps and empty lists.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "alignment/align_points.hpp"

namespace brevantis::alignment {
namespace {

using model::Point3D;
using Rotation = std::array<std::array<double, 3>, 3>;

// Builds the matrix from the axis-angle formula. The axis may have any length except zero, which
// would divide by zero. For {0, 0, 1} and 90 degrees, c is about 0 and s is 1, so the rows are
// about (0, -1, 0), (1, 0, 0), (0, 0, 1) and x turns into y.
Rotation axis_angle(Point3D axis, double degrees) {
  const double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  const double x = axis[0] / n, y = axis[1] / n, z = axis[2] / n;
  const double a = degrees * std::numbers::pi / 180.0;
  const double c = std::cos(a), s = std::sin(a), t = 1 - c;
  return {{{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
           {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
           {t * x * z - s * y, t * y * z + s * x, t * z * z + c}}};
}

std::vector<Point3D> moved(const std::vector<Point3D>& points, const Rotation& r, Point3D t,
                           bool mirror = false) {
  std::vector<Point3D> out;
  for (Point3D p : points) {
    // The mirror comes before the rotation, so the whole motion has determinant -1. The loop
    // variable is a copy, which leaves the caller's points as they were.
    if (mirror) p[2] = -p[2];
    Point3D q{};
    for (size_t i = 0; i < 3; ++i) q[i] = r[i][0] * p[0] + r[i][1] * p[1] + r[i][2] * p[2] + t[i];
    out.push_back(q);
  }
  return out;
}

// Reads the upper-left 3x3 block of a row-major 4x4 matrix, so indices 3, 7 and 11, which hold the
// shift, are skipped.
double determinant(const AlignmentTransform& m) {
  return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
         m[2] * (m[4] * m[9] - m[5] * m[8]);
}

const std::vector<Point3D> kTetrahedron = {{0, 0, 0}, {1.5, 0, 0}, {0, 1.2, 0}, {0.3, 0.2, 1.1}};
const std::vector<Point3D> kChain = {
    {0, 0, 0}, {1.54, 0, 0}, {2.05, 1.45, 0}, {3.59, 1.45, 0.3}, {4.1, 2.9, -0.4}};

TEST(AlignPoints, RecoversKnownMotionsExactly) {
  struct Case {
    const char* name;
    const std::vector<Point3D>* points;
    Point3D axis;
    double degrees;
    Point3D shift;
  };
  const Case cases[] = {
      {"identity", &kTetrahedron, {0, 0, 1}, 0, {0, 0, 0}},
      {"pure translation", &kChain, {1, 0, 0}, 0, {3, -2, 7.5}},
      {"quarter turn about z", &kTetrahedron, {0, 0, 1}, 90, {0, 0, 0}},
      {"half turn about x with shift", &kChain, {1, 0, 0}, 180, {1, 2, 3}},
      {"oblique axis", &kChain, {1, 2, 3}, 37, {-4, 0.5, 2}},
      {"nearly a full turn", &kTetrahedron, {-1, 1, 0.2}, 359, {10, 10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rotation r = axis_angle(c.axis, c.degrees);
    const auto reference = moved(*c.points, r, c.shift);
    auto fit = align_points(reference, *c.points, std::nullopt, false, 50);
    ASSERT_TRUE(fit.has_value());
    // The eigen solver stops at a relative off-diagonal size of 1e-6,
    // which bounds how closely the motion is recovered.
    EXPECT_NEAR(fit->ssr, 0, 1e-9);
    for (size_t i = 0; i < 3; ++i) {
      // Row i starts at 4 * i: for i = 1 the rotation sits at 4 to 6 and the shift at 7.
      for (size_t j = 0; j < 3; ++j) EXPECT_NEAR(fit->transform[4 * i + j], r[i][j], 1e-7);
      EXPECT_NEAR(fit->transform[4 * i + 3], c.shift[i], 1e-7);
    }
    EXPECT_EQ(fit->transform[12], 0);
    EXPECT_EQ(fit->transform[15], 1);
    for (size_t k = 0; k < reference.size(); ++k) {
      const Point3D p = apply_transform(fit->transform, (*c.points)[k]);
      for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(p[i], reference[k][i], 1e-7);
    }
  }
}

TEST(AlignPoints, ReflectionOnlyWhenAsked) {
  const auto mirror_image = moved(kChain, axis_angle({0, 1, 1}, 50), {1, 1, 1}, true);
  auto improper = align_points(mirror_image, kChain, std::nullopt, true, 50);
  ASSERT_TRUE(improper.has_value());
  EXPECT_NEAR(improper->ssr, 0, 1e-9);
  EXPECT_NEAR(determinant(improper->transform), -1, 1e-9);
  auto proper = align_points(mirror_image, kChain, std::nullopt, false, 50);
  ASSERT_TRUE(proper.has_value());
  // The chain does not lie in one plane. A flat set could be turned onto its mirror image by a
  // proper rotation, and this residual would then vanish.
  EXPECT_GT(proper->ssr, 0.1);
  EXPECT_NEAR(determinant(proper->transform), 1, 1e-9);
}

TEST(AlignPoints, WeightsScaleTheResidualNotTheMotion) {
  // A probe that cannot fit exactly, so the residual is not zero.
  std::vector<Point3D> probe = kChain;
  probe[4][2] += 0.7;
  const auto reference = moved(kChain, axis_angle({1, 1, 0}, 20), {0, 1, 0});
  auto plain = align_points(reference, probe, std::nullopt, false, 50);
  const std::vector<double> fours(probe.size(), 4.0);
  auto weighted = align_points(reference, probe, fours, false, 50);
  ASSERT_TRUE(plain && weighted);
  EXPECT_GT(plain->ssr, 0.01);
  // Equal weights multiply every squared distance by 4, so the sum grows fourfold while its
  // minimum stays at the same motion.
  EXPECT_NEAR(weighted->ssr, 4 * plain->ssr, 1e-9);
  for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(weighted->transform[i], plain->transform[i], 1e-9);

  // A heavy weight on one pair pulls the fit towards it.
  std::vector<double> heavy(probe.size(), 1.0);
  heavy[4] = 1000;
  auto pulled = align_points(reference, probe, heavy, false, 50);
  ASSERT_TRUE(pulled.has_value());
  const Point3D moved4 = apply_transform(pulled->transform, probe[4]);
  const Point3D plain4 = apply_transform(plain->transform, probe[4]);
  auto dist = [&](const Point3D& p) {
    return std::hypot(p[0] - reference[4][0], p[1] - reference[4][1], p[2] - reference[4][2]);
  };
  EXPECT_LT(dist(moved4), dist(plain4));
}

TEST(AlignPoints, RefusesBadInputBeforeAnyWork) {
  const std::vector<double> zero_weight = {1, 0, 1, 1};
  // NaN compares false with everything, so a test written as w <= 0 would let it through; it has
  // to be refused like the zero weight.
  const std::vector<double> nan_weight = {1, 1, std::nan(""), 1};
  const std::vector<double> short_weights = {1, 1};
  EXPECT_EQ(align_points(kTetrahedron, kChain, std::nullopt, false, 50).error(), kPointCountMismatch);
  EXPECT_EQ(align_points(kTetrahedron, kTetrahedron, short_weights, false, 50).error(), kPointCountMismatch);
  EXPECT_EQ(align_points(kTetrahedron, kTetrahedron, zero_weight, false, 50).error(),
            kNonPositivePointWeight);
  EXPECT_EQ(align_points(kTetrahedron, kTetrahedron, nan_weight, false, 50).error(), kNonPositivePointWeight);
  EXPECT_EQ(kPointCountMismatch, "Mismatch in number of points");
  EXPECT_EQ(kNonPositivePointWeight, "Negative weight specified for a point");
}

TEST(AlignPoints, NoSweepsGiveTheIdentityWhenTheFirstDiagonalIsSmallest) {
  auto fit = align_points(kTetrahedron, kTetrahedron, std::nullopt, false, 0);
  ASSERT_TRUE(fit.has_value());
  // Equality is exact here, so the identity must come back without rounding. Probe and reference
  // are the same list, which makes the identity a perfect fit too.
  EXPECT_EQ(fit->transform, kIdentityTransform);
  EXPECT_NEAR(fit->ssr, 0, 1e-12);
}

TEST(AlignPoints, EmptyListsGiveNotANumber) {
  auto fit = align_points({}, {}, std::nullopt, false, 50);
  // Empty input counts as success, so a caller who looks at has_value alone would go on with a NaN
  // residual.
  ASSERT_TRUE(fit.has_value());
  EXPECT_TRUE(std::isnan(fit->ssr));
}

}  // namespace
}  // namespace brevantis::alignment
