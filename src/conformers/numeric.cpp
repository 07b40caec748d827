/*
 * Builds the starting coordinates of one embedding attempt. `initial_coordinates` either draws a
 * distance for each atom pair between its bounds, turns the squares into a metric matrix and
 * scales that matrix's eigenvectors into axes, or scatters the points in a box and then overlays
 * the coordinate map. A false result means the attempt has no usable start, while an unexpected
 * value carries an error. Both routes draw from one `RandomSource`, so adding, dropping or moving
 * a draw shifts the numbers that follow.
 */
#include "conformers/numeric.hpp"

#include <cmath>
#include <ctime>
#include <limits>

namespace brevantis::conformers::numeric {

namespace {
constexpr uint64_t kModulus = 2147483647;

int32_t clock_seed() { return static_cast<int32_t>(static_cast<uint32_t>(std::clock())); }

// Signed 32-bit addition that wraps.
int32_t wrapping_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
}  // namespace

MinstdGenerator MinstdGenerator::seeded(int64_t seed) {
  MinstdGenerator g;
  // The recurrence multiplies the state, so a zero state would stay zero for good; seeds 0 and
  // 2147483647 both reduce to 0 and start from 1 instead.
  const uint64_t s = static_cast<uint64_t>(seed < 0 ? -seed : seed) % kModulus;
  g.state = s == 0 ? 1 : static_cast<uint32_t>(s);
  return g;
}

double MinstdGenerator::uniform() {
  state = static_cast<uint32_t>((uint64_t{state} * 48271) % kModulus);
  // The state stays in 1..2147483646, so the result is at least 0 and below 1.
  return static_cast<double>(state - 1) / 2147483646.0;
}

RandomSource::RandomSource(int32_t seed) {
  if (seed >= 0) {
    own_ = MinstdGenerator::seeded(seed);
  } else {
    shared_.emplace();
  }
}

double RandomSource::uniform() {
  if (own_) return own_->uniform();
  // The state is advanced in a local copy and written back, so later draws continue the shared
  // sequence.
  MinstdGenerator g{shared_->state()};
  const double u = g.uniform();
  shared_->state() = g.state;
  return u;
}

void random_distance_matrix(const BoundsMatrix& bounds, std::vector<double>& distances, RandomSource& rng) {
  const uint64_t n = bounds.dimension();
  for (uint64_t i = 1; i < n; ++i) {
    for (uint64_t j = 0; j < i; ++j) {
      const double l = bounds.lower(i, j), u = bounds.upper(i, j);
      // Drawn even when both bounds are equal, so the number of draws depends on n alone.
      const double r = rng.uniform();
      distances[packed_index(i, j)] = l + (u - l) * r;
    }
  }
}

// Power iteration: repeated multiplication turns a start vector towards the eigenvector of largest
// magnitude, which is then subtracted from g. False means k was 0 or a pair did not converge;
// pairs found earlier stay in the output.
std::expected<bool, EmbedNumericError> power_eigen_solver(uint64_t k, std::vector<double>& g, uint64_t n,
                                                          std::vector<double>& eigenvalues,
                                                          std::vector<std::vector<double>>& eigenvectors,
                                                          int32_t seed) {
  if (k == 0) return false;
  if (seed <= 0) seed = clock_seed();
  std::vector<double> v(n), z(n);
  int32_t chain = seed;
  auto normalise = [&]() -> std::expected<void, EmbedNumericError> {
    double len = 0.0;
    for (double x : v) len += x * x;
    len = std::sqrt(len);
    if (len < 1e-16)
      return std::unexpected(EmbedNumericError{EmbedNumericError::CannotNormalizeZeroLengthVector{}});
    for (double& x : v) x /= len;
    return {};
  };
  for (uint64_t e = 0; e < k; ++e) {
    // Varies the start vector from pair to pair: seed 10 leads to 10, 11, 13.
    if (e > 0) chain = wrapping_add(chain, static_cast<int32_t>(e));
    const int32_t pair_seed = chain <= 0 ? wrapping_add(clock_seed(), 1) : chain;
    auto gen = MinstdGenerator::seeded(pair_seed);
    for (uint64_t i = 0; i < n; ++i) v[i] = gen.uniform();
    if (auto s = normalise(); !s) return std::unexpected(s.error());
    double previous = -1e10, lambda = 0.0;
    bool converged = false;
    for (int iteration = 0; iteration < 1000; ++iteration) {
      for (uint64_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (uint64_t j = 0; j < n; ++j) sum += g[packed_index(i, j)] * v[j];
        z[i] = sum;
      }
      // The entry of largest magnitude, sign kept, estimates the eigenvalue, because the division
      // below sets that entry of v to 1. For z = (-4, 2), lambda is -4 and v becomes (1, -0.5).
      uint64_t m = 0;
      for (uint64_t i = 1; i < n; ++i) {
        if (std::abs(z[i]) > std::abs(z[m])) m = i;
      }
      lambda = z[m];
      if (std::abs(lambda) < 1e-10) break;
      for (uint64_t i = 0; i < n; ++i) v[i] = z[i] / lambda;
      if (std::abs(lambda - previous) < 0.001) {
        converged = true;
        break;
      }
      previous = lambda;
    }
    if (!converged) return false;
    // Deflation needs unit length, but the loop scales v to a largest entry of 1.
    if (auto s = normalise(); !s) return std::unexpected(s.error());
    eigenvectors[e] = v;
    eigenvalues[e] = lambda;
    for (uint64_t i = 0; i < n; ++i) {
      for (uint64_t j = 0; j <= i; ++j) g[packed_index(i, j)] -= lambda * v[i] * v[j];
    }
  }
  return true;
}

std::expected<bool, EmbedNumericError> metric_matrix_coordinates(const std::vector<double>& distances,
                                                                 Points& points, RandomSource& rng,
                                                                 bool rand_neg_eig, uint32_t num_zero_fail) {
  const uint64_t n = points.count();
  const uint32_t d = points.dimension;
  std::vector<double> q(distances.size());
  double sum = 0.0;
  for (size_t x = 0; x < q.size(); ++x) {
    q[x] = distances[x] * distances[x];
    sum += q[x];
  }
  // The sum holds each pair once, so with a zero diagonal the row mean minus s is a point's
  // squared distance from the centroid. Two points 2 apart give s = 4/4 = 1 and d0 = 4/2 - 1 = 1.
  const double s = sum / static_cast<double>(n * n);
  std::vector<double> d0(n);
  for (uint64_t i = 0; i < n; ++i) {
    double row = 0.0;
    for (uint64_t j = 0; j < n; ++j) row += q[packed_index(i, j)];
    d0[i] = row / static_cast<double>(n) - s;
    if (n >= 4 && d0[i] < 0.001) return false;
  }
  std::vector<double> g(q.size());
  for (uint64_t i = 0; i < n; ++i) {
    // By the law of cosines this is the dot product of the two points' vectors from the centroid.
    for (uint64_t j = 0; j <= i; ++j) g[packed_index(i, j)] = 0.5 * (d0[i] + d0[j] - q[packed_index(i, j)]);
  }
  const uint64_t k = std::min<uint64_t>(n, d);
  const double raw_seed = s * static_cast<double>(n);
  int32_t seed = 0;
  // Converting NaN or an out-of-range double to an integer is undefined, hence the check and the
  // clamp.
  if (!std::isnan(raw_seed)) {
    seed = static_cast<int32_t>(std::clamp(std::trunc(raw_seed), -2147483648.0, 2147483647.0));
  }
  std::vector<double> eigenvalues(d, 0.0);
  std::vector<std::vector<double>> eigenvectors(d, std::vector<double>(n, 0.0));
  // A false result is not an error here: pairs that were not found keep eigenvalue 0 and are
  // counted as zeros below.
  if (auto solved = power_eigen_solver(k, g, n, eigenvalues, eigenvectors, seed); !solved) {
    return std::unexpected(solved.error());
  }
  bool negative = false;
  uint32_t zeros = 0;
  for (double& lambda : eigenvalues) {
    if (lambda > 0.001) {
      lambda = std::sqrt(lambda);
    } else if (std::abs(lambda) < 0.001) {
      lambda = 0.0;
      ++zeros;
    } else {
      negative = true;
    }
  }
  if (negative && !rand_neg_eig) return false;
  // Three or fewer points span at most a plane, so zero eigenvalues are normal for them.
  if (n > 3 && zeros >= num_zero_fail) return false;
  for (uint64_t i = 0; i < n; ++i) {
    double* p = points.point(i);
    for (uint32_t j = 0; j < d; ++j) {
      // A negative eigenvalue has no real root to scale by, so that axis gets random values
      // between -1 and 1; a draw of 0.25 gives 0.5.
      p[j] = eigenvalues[j] >= 0.0 ? eigenvalues[j] * eigenvectors[j][i] : 1.0 - 2.0 * rng.uniform();
    }
  }
  return true;
}

void random_box_coordinates(Points& points, double box_size, RandomSource& rng) {
  for (double& c : points.coords) c = box_size * (rng.uniform() - 0.5);
}

std::optional<double> box_size(const EmbedParams& params) {
  const double box = params.box_size_mult > 0.0 ? 5.0 * params.box_size_mult : -params.box_size_mult;
  // The negated comparison turns down NaN as well as 0.
  if (!(box > 0.0)) return std::nullopt;
  return box;
}

std::expected<void, ConformerGenerationError> overlay_coordinate_map(
    Points& points, const std::optional<std::map<int32_t, std::array<double, 3>>>& coord_map) {
  using E = ConformerGenerationError;
  if (!coord_map) return {};
  for (const auto& [key, xyz] : *coord_map) {
    if (key < 0) return std::unexpected(E{E::Input{"negative coordinate map index"}});
    if (static_cast<uint64_t>(key) >= points.count()) {
      return std::unexpected(E{E::Input{"coordinate map index out of range"}});
    }
    if (points.dimension < 3) return std::unexpected(E{E::Input{"point dimension less than three"}});
    double* p = points.point(static_cast<uint64_t>(key));
    for (uint32_t c = 0; c < points.dimension; ++c) p[c] = c < 3 ? xyz[c] : 0.0;
  }
  return {};
}

std::expected<bool, ConformerGenerationError> initial_coordinates(Points& points, const BoundsMatrix& bounds,
                                                                  const EmbedParams& params,
                                                                  RandomSource& rng,
                                                                  std::vector<double>& distances) {
  using E = ConformerGenerationError;
  if (!params.use_random_coords) {
    // Bounds left unsmoothed on request can be crossed; such a matrix gives
    // no metric-matrix start rather than a nonsense one.
    const uint64_t n = bounds.dimension();
    for (uint64_t i = 1; i < n; ++i) {
      for (uint64_t j = 0; j < i; ++j) {
        if (!(bounds.upper(i, j) >= bounds.lower(i, j))) return false;
      }
    }
    random_distance_matrix(bounds, distances, rng);
    auto ok = metric_matrix_coordinates(distances, points, rng, params.rand_neg_eig, params.num_zero_fail);
    if (!ok) return std::unexpected(E{E::Numeric{std::move(ok).error()}});
    return *ok;
  }
  const auto box = box_size(params);
  if (!box) return std::unexpected(E{E::Input{"bad boxSize"}});
  random_box_coordinates(points, *box, rng);
  // Overlaying after the scatter lets mapped points use up their draws too, so the map does not
  // change where the others land.
  if (auto s = overlay_coordinate_map(points, params.coord_map); !s) return std::unexpected(s.error());
  return true;
}

}  // namespace brevantis::conformers::numeric
