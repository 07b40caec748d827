#pragma once

// Starting coordinates of an embedding iteration: drawn from the bounds
// through the metric matrix and its largest eigenpairs, or in a random box.
// The order of random draws is fixed, so a seed reproduces a conformer.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "conformers/bounds_matrix.hpp"
#include "conformers/conformers_errors.hpp"
#include "conformers/embed_params.hpp"
#include "threads/shared_random.hpp"

namespace brevantis::conformers::numeric {

// The minimal-standard Lehmer generator (x 48271 mod 2^31 - 1).
class MinstdGenerator {
 public:
  static MinstdGenerator seeded(int64_t seed);
  double uniform();
  uint32_t state = 1;
};

// A private generator for a seeded attempt, or the process-wide one (held
// for the whole attempt) for an unseeded one.
class RandomSource {
 public:
  explicit RandomSource(int32_t seed);
  double uniform();

 private:
  std::optional<MinstdGenerator> own_;
  std::optional<threads::shared_random::Lease> shared_;
};

// Points: n points of `dimension` coordinates each, point after point.
struct Points {
  std::vector<double> coords;
  uint32_t dimension = 3;
  uint64_t count() const { return dimension == 0 ? 0 : coords.size() / dimension; }
  double* point(uint64_t i) { return coords.data() + i * dimension; }
  const double* point(uint64_t i) const { return coords.data() + i * dimension; }
};

// Packed lower triangle: (i, j), j <= i, at i(i+1)/2 + j.
inline uint64_t packed_index(uint64_t i, uint64_t j) {
  return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i;
}

void random_distance_matrix(const BoundsMatrix& bounds, std::vector<double>& distances, RandomSource& rng);

std::expected<bool, EmbedNumericError> metric_matrix_coordinates(const std::vector<double>& distances,
                                                                 Points& points, RandomSource& rng,
                                                                 bool rand_neg_eig, uint32_t num_zero_fail);

// Fills k eigenpairs of a packed symmetric matrix (deflated in place).
std::expected<bool, EmbedNumericError> power_eigen_solver(uint64_t k, std::vector<double>& matrix, uint64_t n,
                                                          std::vector<double>& eigenvalues,
                                                          std::vector<std::vector<double>>& eigenvectors,
                                                          int32_t seed);

void random_box_coordinates(Points& points, double box_size, RandomSource& rng);

// The edge of the random box: 5 x `box_size_mult`, or a negative multiplier
// taken as the edge itself; none when that is not above 0.
std::optional<double> box_size(const EmbedParams& params);

std::expected<void, ConformerGenerationError> overlay_coordinate_map(
    Points& points, const std::optional<std::map<int32_t, std::array<double, 3>>>& coord_map);

// True when coordinates were set, false when this iteration has no usable start.
std::expected<bool, ConformerGenerationError> initial_coordinates(Points& points, const BoundsMatrix& bounds,
                                                                  const EmbedParams& params,
                                                                  RandomSource& rng,
                                                                  std::vector<double>& distances);

}  // namespace brevantis::conformers::numeric
