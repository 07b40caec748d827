/*
 * Stores and edits pairwise distance bounds in one row-major square, where the order of the two
 * indices picks the upper or the lower cell. A matrix starts as zeros, reset marks its pairs as
 * unset, set_bound_pair then widens ranges rule by rule, and triangle_smooth_bounds tightens them
 * against each other. Smoothing belongs after the merging, since a later merge could widen a pair
 * again. Coordinate distances bypass the merge and overwrite both cells.
 */
#include "conformers/bounds_matrix.hpp"

#include <fmt/format.h>

#include <cmath>
#include <new>

namespace brevantis::conformers {

std::expected<BoundsMatrix, BoundsMatrixError> BoundsMatrix::new_(uint64_t dimension) {
  // Dividing tests the square without computing it, as the product would wrap: for 2^32 the
  // quotient is 2^32 - 1, so that dimension is refused.
  if (dimension != 0 && dimension > UINT64_MAX / dimension) {
    return std::unexpected(BoundsMatrixError{BoundsMatrixError::DimensionOverflow{dimension}});
  }
  const uint64_t elements = dimension * dimension;
  BoundsMatrix m;
  m.dimension_ = dimension;
  try {
    // Above max_size, assign would throw length_error, which the handler below does not catch;
    // throwing bad_alloc turns it into the same AllocationFailed result.
    if (elements > m.cells_.max_size()) throw std::bad_alloc();
    m.cells_.assign(elements, 0.0);
  } catch (const std::bad_alloc&) {
    return std::unexpected(BoundsMatrixError{BoundsMatrixError::AllocationFailed{elements}});
  }
  return m;
}

// Upper cells become 1000 and lower cells 0, both on the unset side of their limits. The diagonal
// is not touched.
void BoundsMatrix::reset() {
  for (uint64_t r = 1; r < dimension_; ++r) {
    for (uint64_t c = 0; c < r; ++c) {
      cells_[c * dimension_ + r] = kUpperUnset;
      cells_[r * dimension_ + c] = 0.0;
    }
  }
}

// A lower bound lives in the row of the larger index, so checking that one index covers both.
std::expected<double, BoundsMatrixError> BoundsMatrix::lower_bound(uint64_t i, uint64_t j) const {
  if (std::max(i, j) >= dimension_) {
    return std::unexpected(
        BoundsMatrixError{BoundsMatrixError::IndexOutOfBounds{BoundsAxis::Row, std::max(i, j), dimension_}});
  }
  return lower(i, j);
}

std::expected<double, BoundsMatrixError> BoundsMatrix::upper_bound(uint64_t i, uint64_t j) const {
  if (std::min(i, j) >= dimension_) {
    return std::unexpected(
        BoundsMatrixError{BoundsMatrixError::IndexOutOfBounds{BoundsAxis::Row, std::min(i, j), dimension_}});
  }
  if (std::max(i, j) >= dimension_) {
    return std::unexpected(BoundsMatrixError{
        BoundsMatrixError::IndexOutOfBounds{BoundsAxis::Column, std::max(i, j), dimension_}});
  }
  return upper(i, j);
}

namespace bounds {

namespace {

TopologyBoundsError invalid_pair(std::string_view reason, uint64_t i, uint64_t j, double lower, double upper,
                                 double l0, double u0) {
  return TopologyBoundsError{TopologyBoundsError::InvalidBounds{
      fmt::format("{} for atom pair ({}, {}); requested lower={:.6f}, upper={:.6f}, current lower={:.6f}, "
                  "current upper={:.6f}",
                  reason, i, j, lower, upper, l0, u0)}};
}

}  // namespace

std::expected<void, TopologyBoundsError> set_bound_pair(BoundsMatrix& matrix, uint64_t i, uint64_t j,
                                                        double lower, double upper) {
  const uint64_t n = matrix.dimension();
  if (std::max(i, j) >= n) {
    return std::unexpected(TopologyBoundsError{TopologyBoundsError::Bounds{
        BoundsMatrixError{BoundsMatrixError::IndexOutOfBounds{BoundsAxis::Row, std::max(i, j), n}}}});
  }
  const double l0 = matrix.lower(i, j);
  const double u0 = matrix.upper(i, j);
  if (!(upper > lower)) {
    return std::unexpected(
        invalid_pair("upper bound not greater than lower bound", i, j, lower, upper, l0, u0));
  }
  // A requested lower bound of 0.01 or less counts as none: it is an error while the pair has no
  // set lower bound, and otherwise the stored one stays.
  if (lower > kLowerUnset) {
    if (l0 <= kLowerUnset || l0 > lower) matrix.lower(i, j) = lower;
  } else if (!(l0 > kLowerUnset) && !std::isnan(l0)) {
    return std::unexpected(invalid_pair("bad lower bound", i, j, lower, upper, l0, u0));
  }
  // An unset upper bound takes the request whatever its size; a set one only grows, and never to
  // 1000 or more, which would make it read as unset again.
  if (u0 >= kUpperUnset || (upper < kUpperUnset && upper > u0)) {
    if (!(upper >= 0.0)) {
      return std::unexpected(TopologyBoundsError{TopologyBoundsError::Bounds{
          BoundsMatrixError{BoundsMatrixError::InvalidBound{BoundKind::Upper, i, j}}}});
    }
    matrix.upper(i, j) = upper;
  }
  return {};
}

bool triangle_smooth_bounds(BoundsMatrix& matrix, double tolerance) {
  const uint64_t n = matrix.dimension();
  if (n < 2) return true;
  const bool repair = tolerance > 0.0;
  // The intermediate atom k must be the outermost loop, as in Floyd-Warshall: one pass then
  // carries upper bounds along paths of many atoms.
  for (uint64_t k = 0; k < n; ++k) {
    for (uint64_t i = 0; i + 1 < n; ++i) {
      if (i == k) continue;
      const double uik = matrix.upper(i, k);
      const double lik = matrix.lower(i, k);
      for (uint64_t j = i + 1; j < n; ++j) {
        if (j == k) continue;
        const double ujk = matrix.upper(j, k);
        const double ljk = matrix.lower(j, k);
        double& uij = matrix.upper(i, j);
        double& lij = matrix.lower(i, j);
        // If i-k and j-k are at most 1.5 each, i-j is at most 3.0. If i-k is at least 5 and j-k at
        // most 2, i-j is at least 3.
        if (uij > uik + ujk) uij = uik + ujk;
        if (lik - ujk > lij) {
          lij = lik - ujk;
        } else if (ljk - uik > lij) {
          lij = ljk - uik;
        }
        if (repair) {
          // With lower 3.03 and upper 3.00 the excess is about 0.0099, so a tolerance of 0.05
          // raises the upper bound to 3.03. A lower bound of 0 over a non-negative upper one gives
          // minus infinity or NaN, and neither counts as an excess.
          const double r = (lij - uij) / lij;
          if (r > 0.0 && r < tolerance) {
            uij = lij;
            continue;
          }
        }
        if (lij > uij) return false;
      }
    }
  }
  return true;
}

// Writes the cells directly because set_bound_pair refuses equal bounds. Pairs written before an
// error keep their new values, and a map with fewer than two atoms changes nothing, its index
// unchecked.
std::expected<void, BoundsMatrixError> set_coordinate_map_distances(BoundsMatrix& matrix,
                                                                    const CoordinateMap& map) {
  const uint64_t n = matrix.dimension();
  for (auto a = map.begin(); a != map.end(); ++a) {
    for (auto b = std::next(a); b != map.end(); ++b) {
      if (a->first >= n) {
        return std::unexpected(
            BoundsMatrixError{BoundsMatrixError::IndexOutOfBounds{BoundsAxis::Row, a->first, n}});
      }
      if (b->first >= n) {
        return std::unexpected(
            BoundsMatrixError{BoundsMatrixError::IndexOutOfBounds{BoundsAxis::Column, b->first, n}});
      }
      const auto& p = a->second;
      const auto& q = b->second;
      const double d = std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                                 (p[2] - q[2]) * (p[2] - q[2]));
      if (std::isnan(d)) {
        return std::unexpected(
            BoundsMatrixError{BoundsMatrixError::InvalidBound{BoundKind::Upper, a->first, b->first}});
      }
      matrix.upper(a->first, b->first) = d;
      matrix.lower(a->first, b->first) = d;
    }
  }
  return {};
}

std::vector<std::vector<double>> bounds_matrix_rows(const BoundsMatrix& matrix) {
  const uint64_t n = matrix.dimension();
  std::vector<std::vector<double>> rows(n);
  for (uint64_t r = 0; r < n; ++r) {
    rows[r].assign(matrix.cells().begin() + static_cast<std::ptrdiff_t>(r * n),
                   matrix.cells().begin() + static_cast<std::ptrdiff_t>((r + 1) * n));
  }
  return rows;
}

}  // namespace bounds
}  // namespace brevantis::conformers
