/*
 * Finds the rotation and translation that bring weighted probe points closest to their paired
 * reference points. align_points checks the input and folds the pairs into PairSums; fit_pair_sums
 * reduces these to a 3 x 3 covariance and a symmetric 4 x 4 matrix, which jacobi diagonalizes. The
 * eigenvector of the lowest eigenvalue is the quaternion of the best rotation, and the eigenvalue
 * itself gives the residual, so the points are read only once. Sums passed directly to
 * fit_pair_sums need a nonzero total weight, because it divides by it.
 */
#include "alignment/align_points.hpp"

#include <cmath>

namespace brevantis::alignment {
namespace {

using Matrix4 = std::array<std::array<double, 4>, 4>;

// One Givens step of the Jacobi sweep applied to the pair (x, y).
void rotate(double& x, double& y, double c, double s) {
  // Both results are computed before either is stored, since each needs the old x and y.
  const double nx = c * x - s * y;
  const double ny = s * x + c * y;
  x = nx;
  y = ny;
}

// Eigenvalues (d) and eigenvectors (columns of v) of the symmetric matrix
// whose diagonal and upper triangle `a` holds; `a` is consumed.
void jacobi(Matrix4& a, std::array<double, 4>& d, Matrix4& v, uint32_t max_iterations) {
  // From here on d carries the diagonal and a's own diagonal goes stale. With max_iterations of 0
  // the result is the plain diagonal with unit vectors.
  for (size_t i = 0; i < 4; ++i) {
    d[i] = a[i][i];
    v[i] = {0, 0, 0, 0};
    v[i][i] = 1;
  }
  for (uint32_t sweep = 0; sweep < max_iterations; ++sweep) {
    const double diag = std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]) + std::fabs(d[3]);
    double off = 0;
    for (size_t q = 1; q < 4; ++q) {
      for (size_t p = 0; p < q; ++p) off += std::fabs(a[p][q]);
    }
    // The test is relative: the off-diagonal sum must fall to a millionth of the diagonal sum. The
    // first condition avoids dividing by zero when the diagonal vanishes.
    if (diag > 1e-16 && off / diag <= 1e-6) break;
    for (size_t q = 1; q < 4; ++q) {
      for (size_t p = 0; p < q; ++p) {
        const double apq = a[p][q];
        // An exact zero needs no rotation; a NaN cannot be rotated away.
        if (apq == 0 || std::isnan(apq)) continue;
        const double h = d[q] - d[p];
        double t;
        // True only when apq is lost to rounding beside h, as with 1e-20 against 1. The short form
        // then suffices and avoids squaring a huge theta.
        if (std::fabs(h) >= std::fabs(apq) + std::fabs(h)) {
          t = apq / h;
        } else {
          // Takes the smaller root, so the rotation is at most 45 degrees. With both diagonal
          // entries 2 and apq = 1, theta is 0, t is 1, and the entries become 1 and 3.
          const double theta = 0.5 * h / apq;
          t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
          if (theta < 0) t = -t;
        }
        const double c = 1.0 / std::sqrt(t * t + 1.0);
        const double s = t * c;
        a[p][q] = 0;
        // Three loops, because only the upper triangle is stored and each index pair must keep the
        // row below the column. For p = 1, q = 3, j = 0 turns a[0][1] with a[0][3], j = 2 turns
        // a[1][2] with a[2][3], and the last loop is empty.
        for (size_t j = 0; j < p; ++j) rotate(a[j][p], a[j][q], c, s);
        for (size_t j = p + 1; j < q; ++j) rotate(a[p][j], a[j][q], c, s);
        for (size_t j = q + 1; j < 4; ++j) rotate(a[p][j], a[q][j], c, s);
        for (size_t i = 0; i < 4; ++i) rotate(v[i][p], v[i][q], c, s);
        // Both updates need both old values, so they are saved first.
        const double dp = d[p];
        const double dq = d[q];
        d[q] = c * c * dq + s * s * dp + 2 * c * s * apq;
        d[p] = c * c * dp + s * s * dq - 2 * c * s * apq;
      }
    }
  }
}

}  // namespace

// The bottom row is never read; it is taken to be 0, 0, 0, 1.
model::Point3D apply_transform(const AlignmentTransform& m, const model::Point3D& p) {
  return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3], m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7],
          m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11]};
}

void PairSums::add(const model::Point3D& r, const model::Point3D& p, double w) {
  total_weight += w;
  for (size_t a = 0; a < 3; ++a) {
    reference_sum[a] += w * r[a];
    probe_sum[a] += w * p[a];
    reference_square += w * r[a] * r[a];
    probe_square += w * p[a] * p[a];
    // The first index is the reference axis, the second the probe axis. Swapping them would yield
    // the inverse rotation.
    for (size_t b = 0; b < 3; ++b) cross[a][b] += w * r[a] * p[b];
  }
}

PointAlignment fit_pair_sums(const PairSums& sums, bool reflect, uint32_t max_iterations) {
  const double w = sums.total_weight;
  // A reflection is fitted as the rotation onto the mirrored reference.
  const double mirror = reflect ? -1.0 : 1.0;
  std::array<std::array<double, 3>, 3> s{};
  for (size_t a = 0; a < 3; ++a) {
    for (size_t b = 0; b < 3; ++b) {
      // Removes the centroids without revisiting points. On one axis, references 1 and 3 with
      // probes 2 and 4 give 14 - 4 * 6 / 2 = 2, the same as the centred products.
      s[a][b] = mirror * sums.cross[a][b] - mirror * sums.reference_sum[a] * sums.probe_sum[b] / w;
    }
  }
  const double sxx = s[0][0], sxy = s[0][1], sxz = s[0][2];
  const double syx = s[1][0], syy = s[1][1], syz = s[1][2];
  const double szx = s[2][0], szy = s[2][1], szz = s[2][2];
  Matrix4 a{};
  a[0][0] = -2 * (sxx + syy + szz);
  a[0][1] = 2 * (szy - syz);
  a[0][2] = 2 * (sxz - szx);
  a[0][3] = 2 * (syx - sxy);
  a[1][1] = -2 * (sxx - syy - szz);
  a[1][2] = -2 * (sxy + syx);
  a[1][3] = -2 * (szx + sxz);
  a[2][2] = -2 * (syy - szz - sxx);
  a[2][3] = -2 * (syz + szy);
  a[3][3] = -2 * (szz - sxx - syy);

  std::array<double, 4> d{};
  Matrix4 v{};
  jacobi(a, d, v, max_iterations);
  // Ties keep the lowest index. If the matrix is all zeros, as for a single pair, this picks the
  // quaternion (1, 0, 0, 0), so there is no rotation.
  size_t best = 0;
  for (size_t i = 1; i < 4; ++i) {
    if (d[i] < d[best]) best = i;
  }
  const double lambda = d[best];
  const double q0 = v[0][best], q1 = v[1][best], q2 = v[2][best], q3 = v[3][best];
  // Dividing by the squared length keeps r a proper rotation even if rounding has moved the
  // eigenvector off unit length.
  const double n = q0 * q0 + q1 * q1 + q2 * q2 + q3 * q3;
  std::array<std::array<double, 3>, 3> r{{
      {(q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3) / n, 2 * (q1 * q2 + q0 * q3) / n, 2 * (q1 * q3 - q0 * q2) / n},
      {2 * (q1 * q2 - q0 * q3) / n, (q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3) / n, 2 * (q0 * q1 + q2 * q3) / n},
      {2 * (q1 * q3 + q0 * q2) / n, 2 * (q2 * q3 - q0 * q1) / n, (q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3) / n},
  }};
  // The fit was made onto the negated reference, so negating the matrix leads back to the real one
  // and gives it determinant -1.
  if (reflect) {
    for (auto& row : r) {
      for (double& x : row) x = -x;
    }
  }

  const auto& rs = sums.reference_sum;
  const auto& ps = sums.probe_sum;
  // The squares about the centroids plus lambda, which is minus twice the best overlap. A single
  // pair gives 0, as its squares cancel and lambda is 0.
  double ssr =
      sums.probe_square + sums.reference_square + lambda -
      (rs[0] * rs[0] + rs[1] * rs[1] + rs[2] * rs[2] + ps[0] * ps[0] + ps[1] * ps[1] + ps[2] * ps[2]) / w;
  // Rounding can leave a perfect fit a hair below zero.
  if (ssr < 0 && std::fabs(ssr) < 1e-6) ssr = 0;

  PointAlignment out;
  out.ssr = ssr;
  for (size_t i = 0; i < 3; ++i) {
    // The translation is chosen so that the rotated probe centroid lands on the reference
    // centroid.
    const double rp = r[i][0] * ps[0] + r[i][1] * ps[1] + r[i][2] * ps[2];
    out.transform[4 * i + 0] = r[i][0];
    out.transform[4 * i + 1] = r[i][1];
    out.transform[4 * i + 2] = r[i][2];
    out.transform[4 * i + 3] = (rs[i] - rp) / w;
  }
  out.transform[12] = 0;
  out.transform[13] = 0;
  out.transform[14] = 0;
  out.transform[15] = 1;
  return out;
}

std::expected<PointAlignment, std::string_view> align_points(std::span<const model::Point3D> reference,
                                                             std::span<const model::Point3D> probe,
                                                             std::optional<std::span<const double>> weights,
                                                             bool reflect, uint32_t max_iterations) {
  if (reference.size() != probe.size()) return std::unexpected(kPointCountMismatch);
  if (weights) {
    if (weights->size() != reference.size()) return std::unexpected(kPointCountMismatch);
    for (double w : *weights) {
      // Written as a negation so that NaN is refused along with zero and negative weights; w <= 0
      // would let it through.
      if (!(w > 0)) return std::unexpected(kNonPositivePointWeight);
    }
  }
  PairSums sums;
  for (size_t i = 0; i < reference.size(); ++i)
    sums.add(reference[i], probe[i], weights ? (*weights)[i] : 1.0);
  // Without weights the total is the point count itself.
  if (!weights) sums.total_weight = static_cast<double>(reference.size());
  return fit_pair_sums(sums, reflect, max_iterations);
}

}  // namespace brevantis::alignment
