#pragma once

// The distance-bounds matrix of distance geometry: one square matrix holding
// the upper bound of every atom pair above the diagonal and the lower bound
// below it, with the one merging write that the topology rules use and the
// triangle smoothing that makes the bounds consistent.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <vector>

#include "conformers/conformers_errors.hpp"

namespace brevantis::conformers {

// A lower bound at or below this is "not set".
inline constexpr double kLowerUnset = 0.01;
// An upper bound at or above this is "not set".
inline constexpr double kUpperUnset = 1000.0;

class BoundsMatrix {
 public:
  static std::expected<BoundsMatrix, BoundsMatrixError> new_(uint64_t dimension);

  BoundsMatrix clone() const { return *this; }
  void reset();

  uint64_t dimension() const { return dimension_; }
  std::expected<double, BoundsMatrixError> lower_bound(uint64_t i, uint64_t j) const;
  std::expected<double, BoundsMatrixError> upper_bound(uint64_t i, uint64_t j) const;

  // Unchecked cell access for callers that validated the indices.
  double& upper(uint64_t i, uint64_t j) { return cells_[std::min(i, j) * dimension_ + std::max(i, j)]; }
  double& lower(uint64_t i, uint64_t j) { return cells_[std::max(i, j) * dimension_ + std::min(i, j)]; }
  double upper(uint64_t i, uint64_t j) const { return cells_[std::min(i, j) * dimension_ + std::max(i, j)]; }
  double lower(uint64_t i, uint64_t j) const { return cells_[std::max(i, j) * dimension_ + std::min(i, j)]; }

  const std::vector<double>& cells() const { return cells_; }

 private:
  uint64_t dimension_ = 0;
  std::vector<double> cells_;
};

namespace bounds {

// Merges [lower, upper] into the pair's range so that the stored range only
// widens: the smaller set lower bound and the larger set upper bound win.
std::expected<void, TopologyBoundsError> set_bound_pair(BoundsMatrix& matrix, uint64_t i, uint64_t j,
                                                        double lower, double upper);

// Tightens every pair by the triangle inequalities through every third atom.
// False at the first pair whose lower bound exceeds its upper bound; the
// changes made until then stay. A tolerance above 0 lets a pair whose
// relative excess is below it be repaired by raising its upper bound.
bool triangle_smooth_bounds(BoundsMatrix& matrix, double tolerance);

using CoordinateMap = std::map<uint64_t, std::array<double, 3>>;

// Fixes the distance of every pair of mapped atoms exactly.
std::expected<void, BoundsMatrixError> set_coordinate_map_distances(BoundsMatrix& matrix,
                                                                    const CoordinateMap& map);

// The matrix as n rows of n values.
std::vector<std::vector<double>> bounds_matrix_rows(const BoundsMatrix& matrix);

}  // namespace bounds
}  // namespace brevantis::conformers
