/*
 * Minimises the energy over a private flat copy of the coordinates, writing it back to the points
 * only when a run ends without error. Each iteration searches along a direction, tests the step
 * and then the gradient for convergence, updates the inverse Hessian and derives the next
 * direction from it. The gradient call reads the force field's distance cache without clearing it,
 * so the line search must leave there nothing but distances of the point it returns.
 */
#include "forcefield/optimizer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace brevantis::forcefield::optimizer {

namespace {

using Kernel = ForceFieldKernelError;

constexpr double kMaxStep = 100.0;
// Share of the decrease predicted by the slope that a trial must achieve: with slope -2 and lambda
// 0.5, the energy must fall by at least 1e-4.
constexpr double kFuncTol = 1e-4;
constexpr double kMoveTol = 1e-7;
constexpr double kTolX = 1.2e-7;
constexpr double kEps = 3e-8;
constexpr uint32_t kMaxLineSearchTrials = 1000;

double norm(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x * x;
  return std::sqrt(s);
}

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

// Backtracking along `dir` (scaled in place to at most `max_step`). On
// return `x_new`/`f_new` hold the accepted point, or `x`/`f` when the step
// fell below the smallest meaningful one; the distance cache then holds
// distances of the returned point only.
std::expected<void, Kernel> line_search(ForceField& ff, const std::vector<double>& x, double f,
                                        const std::vector<double>& g, std::vector<double>& dir,
                                        double max_step, std::vector<double>& x_new, double& f_new) {
  const size_t n = x.size();
  const double len = norm(dir);
  if (len > max_step) {
    const double s = max_step / len;
    for (double& d : dir) d *= s;
  }
  // A zero direction comes from a zero gradient: the start is a minimum
  // already, so there is no step to take and the caller's step test
  // converges. Only a direction that exists and is not downhill is bad.
  if (std::all_of(dir.begin(), dir.end(), [](double c) { return c == 0.0; })) {
    x_new = x;
    f_new = f;
    return {};
  }
  const double slope = dot(dir, g);
  // Written as a negation so that a NaN slope is refused as well.
  if (!(slope < 0.0)) return std::unexpected(Kernel::OptimizerBadDirection{});
  double test = 0.0;
  for (size_t i = 0; i < n; ++i) test = std::max(test, std::fabs(dir[i]) / std::max(std::fabs(x[i]), 1.0));
  // The lambda at which the largest relative coordinate change is 1e-7. If the full step changes a
  // coordinate by 0.01 at most, relatively, the search gives up below 1e-5; a value above 1 means
  // even the full step is too small.
  const double lambda_min = kMoveTol / test;
  if (lambda_min > 1.0) {
    x_new = x;
    f_new = f;
    return {};
  }
  double lambda = 1.0, lambda2 = 0.0, f2 = 0.0;
  uint32_t trials = 0;
  for (;;) {
    for (size_t i = 0; i < n; ++i) x_new[i] = x[i] + lambda * dir[i];
    auto e = ff.energy_at(x_new);
    if (!e) return std::unexpected(std::move(e.error()));
    f_new = *e;
    if (f_new - f <= kFuncTol * lambda * slope) return {};
    double lambda_tmp;
    if (trials == 0) {
      // Minimum of the parabola through the start energy, its slope and this trial. With f = 10,
      // slope -4 and f_new = 12 it is 4 / (2 * 6) = 0.33. Since the full step was refused, the
      // denominator is positive and the result hardly exceeds 0.5, so no upper cap is needed here.
      lambda_tmp = -slope / (2.0 * (f_new - f - slope));
      trials = 1;
    } else {
      const double rhs1 = f_new - f - lambda * slope;
      const double rhs2 = f2 - f - lambda2 * slope;
      // From the second refusal on, a cubic a*t^3 + b*t^2 + slope*t + f is fitted through the last
      // two trials; its minimum is the next lambda.
      const double a = (rhs1 / (lambda * lambda) - rhs2 / (lambda2 * lambda2)) / (lambda - lambda2);
      const double b =
          (-lambda2 * rhs1 / (lambda * lambda) + lambda * rhs2 / (lambda2 * lambda2)) / (lambda - lambda2);
      if (a == 0.0) {
        lambda_tmp = -slope / (2.0 * b);
      } else {
        const double disc = b * b - 3.0 * a * slope;
        if (disc < 0.0) {
          lambda_tmp = 0.5 * lambda;
        } else if (b <= 0.0) {
          // This branch and the next compute the same root. For positive b this form would
          // subtract nearly equal numbers, so the other one is used.
          lambda_tmp = (-b + std::sqrt(disc)) / (3.0 * a);
        } else {
          lambda_tmp = -slope / (b + std::sqrt(disc));
        }
      }
      ++trials;
      if (trials >= kMaxLineSearchTrials) return std::unexpected(Kernel::OptimizerBadDirection{});
      lambda_tmp = std::min(lambda_tmp, 0.5 * lambda);
    }
    lambda2 = lambda;
    f2 = f_new;
    // No cut goes below a tenth of the last lambda: after 0.5, a later trial lies between 0.05 and
    // 0.25. The argument order matters: when the energy is NaN, so is lambda_tmp, and std::max
    // then returns its first argument, which shortens the step tenfold.
    lambda = std::max(0.1 * lambda, lambda_tmp);
    if (lambda < lambda_min) {
      // Every trial was refused: the step stays at `x`, and the distances of
      // the last refused trial must not stay in the cache, where the energy
      // of the returned coordinates would read them.
      x_new = x;
      f_new = f;
      if (auto ok = ff.reset_distance_cache(); !ok) return std::unexpected(std::move(ok.error()));
      return {};
    }
  }
}

std::expected<void, Kernel> write_back(ForceField& ff, const std::vector<double>& x) {
  if (!ff.initialized) return std::unexpected(Kernel::NotInitialized{});
  const size_t dim = ff.dimension;
  for (size_t p = 0; p < ff.positions.size(); ++p) {
    for (size_t k = 0; k < dim; ++k) ff.positions[p][k] = x[p * dim + k];
  }
  return {};
}

}  // namespace

std::expected<BfgsOutcome, ForceFieldKernelError> bfgs_minimize(ForceField& ff, uint32_t max_iterations,
                                                                double grad_tol) {
  if (!ff.initialized) return std::unexpected(Kernel::NotInitialized{});
  if (ff.num_points != ff.positions.size()) {
    return std::unexpected(Kernel::PositionCountMismatch{ff.num_points, ff.positions.size()});
  }
  if (ff.contribs.empty()) return BfgsOutcome{0, 0};
  auto flat = ff.flatten_positions();
  if (!flat) return std::unexpected(std::move(flat.error()));
  std::vector<double> x = std::move(*flat);
  // This product is taken in 32 bits; if it wraps, it no longer equals the size of the flattened
  // list and the next test stops the run.
  const size_t n = static_cast<uint32_t>(ff.dimension * ff.num_points);
  if (x.size() != n) return std::unexpected(Kernel::TransferPostcondition{});
  if (!(grad_tol > 0.0)) return std::unexpected(Kernel::OptimizerBadTolerance{});
  if (n != 0 && n > std::numeric_limits<size_t>::max() / sizeof(double) / n) throw std::bad_alloc();

  std::vector<double> g(n), d(n), dg(n), hdg(n), x_new(n);
  auto f0 = ff.energy_at(x);
  if (!f0) return std::unexpected(std::move(f0.error()));
  double f = *f0;
  if (auto s = ff.scaled_gradient(x, g); !s) return std::unexpected(std::move(s.error()));

  // Row by row; the update touches the upper triangle and mirrors it.
  std::vector<double> h(n * n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    h[i * n + i] = 1.0;
    d[i] = -g[i];
  }
  const double max_step = kMaxStep * std::max(static_cast<double>(n), norm(x));

  if (max_iterations == 0) {
    if (auto ok = write_back(ff, x); !ok) return std::unexpected(std::move(ok.error()));
    return BfgsOutcome{1, 0};
  }
  if (n == 0) return std::unexpected(Kernel::OptimizerBadDirection{});

  for (uint32_t iter = 1;; ++iter) {
    double f_new = f;
    if (auto ok = line_search(ff, x, f, g, d, max_step, x_new, f_new); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    double test = 0.0;
    for (size_t i = 0; i < n; ++i) {
      // From here `d` is the step actually taken, no longer the proposed direction. A search that
      // returned its start gives a zero step, which the test below counts as converged.
      d[i] = x_new[i] - x[i];
      x[i] = x_new[i];
      test = std::max(test, std::fabs(d[i]) / std::max(std::fabs(x[i]), 1.0));
      dg[i] = g[i];
    }
    if (test < kTolX) {
      if (auto ok = write_back(ff, x); !ok) return std::unexpected(std::move(ok.error()));
      return BfgsOutcome{0, iter};
    }
    auto scale = ff.scaled_gradient(x, g);
    if (!scale) return std::unexpected(std::move(scale.error()));
    test = 0.0;
    for (size_t i = 0; i < n; ++i) {
      test = std::max(test, std::fabs(g[i]) * std::max(std::fabs(x[i]), 1.0));
      dg[i] = g[i] - dg[i];
    }
    // The energy is multiplied by the scale because the gradient was scaled too. With a largest
    // product of 0.002, energy -50 and scale 0.1, term is 5 and the ratio 0.0004 is compared with
    // grad_tol.
    const double term = std::max(1.0, std::fabs(f_new) * *scale);
    if (grad_tol > test / term) {
      if (auto ok = write_back(ff, x); !ok) return std::unexpected(std::move(ok.error()));
      return BfgsOutcome{0, iter};
    }
    for (size_t i = 0; i < n; ++i) {
      double s = 0.0;
      const double* row = &h[i * n];
      for (size_t j = 0; j < n; ++j) s += row[j] * dg[j];
      hdg[i] = s;
    }
    const double fac = dot(dg, d);
    const double fae = dot(dg, hdg);
    const double sumdg = dot(dg, dg);
    const double sumd = dot(d, d);
    // Updating only when step and gradient change clearly agree in direction keeps the matrix
    // positive definite, so the next direction points downhill. It also rules out a division by
    // zero when the gradient did not change; otherwise the old matrix is kept.
    if (fac > std::sqrt(kEps * sumdg * sumd)) {
      const double fac_inv = 1.0 / fac;
      const double fad = 1.0 / fae;
      std::vector<double>& u = x_new;  // free until the next line search
      for (size_t i = 0; i < n; ++i) u[i] = fac_inv * d[i] - fad * hdg[i];
      for (size_t i = 0; i < n; ++i) {
        for (size_t j = i; j < n; ++j) {
          double& hij = h[i * n + j];
          hij += fac_inv * d[i] * d[j] - fad * hdg[i] * hdg[j] + fae * u[i] * u[j];
          h[j * n + i] = hij;
        }
      }
    }
    for (size_t i = 0; i < n; ++i) {
      double s = 0.0;
      const double* row = &h[i * n];
      for (size_t j = 0; j < n; ++j) s += row[j] * g[j];
      d[i] = -s;
    }
    f = f_new;
    // Widened to 64 bits so that the sum cannot wrap at the largest limit. With a limit of 200,
    // iteration 200 is the last to run.
    if (static_cast<uint64_t>(iter) + 1 > max_iterations) {
      if (auto ok = write_back(ff, x); !ok) return std::unexpected(std::move(ok.error()));
      return BfgsOutcome{1, iter};
    }
  }
}

}  // namespace brevantis::forcefield::optimizer
