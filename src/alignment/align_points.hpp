#pragma once

// Weighted least-squares superposition of two paired 3D point lists: the
// rotation (or, on request, the improper rotation) plus translation that
// lays the probe points onto the reference points, found through the
// quaternion form of the problem and a 4 x 4 Jacobi eigen-decomposition.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "model/coordinates.hpp"

namespace brevantis::alignment {

// A homogeneous 4 x 4 transform in row order: rows 0-2 are (R | t), row 3 is
// (0, 0, 0, 1); a probe point p maps to R·p + t.
using AlignmentTransform = std::array<double, 16>;

inline constexpr AlignmentTransform kIdentityTransform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// R·p + t.
model::Point3D apply_transform(const AlignmentTransform& m, const model::Point3D& p);

// The one-pass sums of a weighted pair list (reference point r, probe point
// p, weight w), from which the fit follows without another look at the
// points.
struct PairSums {
  double total_weight = 0;
  model::Point3D reference_sum{};  // Σ w·r
  model::Point3D probe_sum{};      // Σ w·p
  double reference_square = 0;     // Σ w·|r|²
  double probe_square = 0;         // Σ w·|p|²
  // cross[a][b] = Σ w·r_a·p_b
  std::array<std::array<double, 3>, 3> cross{};

  void add(const model::Point3D& r, const model::Point3D& p, double w);
};

struct PointAlignment {
  // The weighted sum of squared residuals after the fit (squared angstrom).
  double ssr = 0;
  AlignmentTransform transform = kIdentityTransform;
};

// The kernel's refusals, each with a fixed text.
inline constexpr std::string_view kPointCountMismatch = "Mismatch in number of points";
inline constexpr std::string_view kNonPositivePointWeight = "Negative weight specified for a point";

// The best fit of the sums: `max_iterations` bounds the Jacobi sweeps.
PointAlignment fit_pair_sums(const PairSums& sums, bool reflect, uint32_t max_iterations);

// The best motion of `probe` onto `reference` (paired by position), with
// optional per-pair weights, each greater than zero. Fails, before any
// arithmetic, with one of the two texts above.
std::expected<PointAlignment, std::string_view> align_points(std::span<const model::Point3D> reference,
                                                             std::span<const model::Point3D> probe,
                                                             std::optional<std::span<const double>> weights,
                                                             bool reflect, uint32_t max_iterations);

}  // namespace brevantis::alignment
