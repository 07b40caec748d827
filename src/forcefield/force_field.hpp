#pragma once

// The kernel force field every molecular-mechanics calculation runs on: a
// list of points (views onto coordinate rows the caller owns), a list of
// boxed energy terms, a set of fixed points and a packed cache of
// point-to-point distances. It knows no chemistry; it sums what its terms
// report.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "forcefield/forcefield_errors.hpp"

namespace brevantis::forcefield {

// What a term sees during one evaluation. The kernel builds it on the stack.
struct EvaluationContext {
  // Point p at entries p*dimension ... p*dimension + dimension - 1.
  std::span<const double> positions;
  // Writable: terms fill it through `ForceField::distance`.
  std::span<double> dist_cache;
  uint32_t dimension = 0;
  uint32_t num_points = 0;
  uint32_t matrix_size = 0;
  bool initialized = false;
};

// An energy term. `gradient` adds into the list, it never assigns.
class ForceFieldContrib {
 public:
  virtual ~ForceFieldContrib() = default;
  virtual std::expected<double, ForceFieldKernelError> energy(const EvaluationContext& ctx) const = 0;
  virtual std::expected<void, ForceFieldKernelError> gradient(const EvaluationContext& ctx,
                                                              std::span<double> grad) const = 0;
  virtual std::unique_ptr<ForceFieldContrib> clone_box() const = 0;
};

class ForceField {
 public:
  // Packed lower triangle, diagonal included: points i <= j at i + j(j+1)/2.
  // A negative entry is not computed yet.
  std::vector<double> dist_cache;
  // One writable view per point, each at least `dimension` values long.
  std::vector<std::span<double>> positions;
  std::vector<std::unique_ptr<ForceFieldContrib>> contribs;
  std::vector<uint32_t> fixed_points;
  uint32_t dimension = 3;
  uint32_t num_points = 0;
  uint32_t matrix_size = 0;
  bool initialized = false;
  bool dist_cache_enabled = false;

  ForceField() = default;
  explicit ForceField(uint32_t dim) : dimension(dim) {}
  ForceField(ForceField&&) noexcept = default;
  ForceField& operator=(ForceField&&) noexcept = default;
  ForceField(const ForceField&) = delete;
  ForceField& operator=(const ForceField&) = delete;

  // Appends the fixed points (low 32 bits of each), then sizes the cache.
  // A force field without points is dropped with its terms.
  static std::expected<ForceField, ForceFieldKernelError> initialize(ForceField ff,
                                                                     std::span<const uint64_t> fixed = {});
  // The same on a force field the caller keeps.
  std::expected<void, ForceFieldKernelError> initialize_in_place(std::span<const uint64_t> fixed = {});

  // A copy of every term, the same dimension, and nothing else: no points,
  // no fixed points, no cache.
  ForceField clone_template() const;

  // Total energy at the points' current coordinates. The cache is not
  // reset; `per_term` (when given) receives one entry per term evaluated.
  std::expected<double, ForceFieldKernelError> calc_energy(std::vector<double>* per_term = nullptr);
  std::expected<std::vector<double>, ForceFieldKernelError> flatten_positions() const;

  // The minimiser's energy function: resets the cache, then sums over `p`.
  std::expected<double, ForceFieldKernelError> energy_at(std::span<const double> p);
  // The minimiser's gradient function: fills `g`, zeroes fixed rows and
  // scales; returns the scale that takes part in the convergence test.
  std::expected<double, ForceFieldKernelError> scaled_gradient(std::span<const double> p,
                                                               std::span<double> g);
  // Adds every term's gradient at the current coordinates into `g`.
  std::expected<void, ForceFieldKernelError> calc_grad(std::span<double> g, bool zero_fixed);

  // Marks every entry of the first n(n+1)/2 as not computed.
  std::expected<void, ForceFieldKernelError> reset_distance_cache();

  // The distance of two points through the context's cache.
  static std::expected<double, ForceFieldKernelError> distance(const EvaluationContext& ctx, uint32_t i,
                                                               uint32_t j);

 private:
  EvaluationContext context(std::span<const double> p);
};

// The five parallel columns of a batched electrostatic pair term.
struct PairColumns {
  std::vector<uint16_t> first;
  std::vector<uint16_t> second;
  std::vector<double> value;
  std::vector<uint8_t> is_1_4;
  std::vector<uint8_t> dielectric;
};

namespace kernel {

// Appends one pair (dielectric code 1, not 1-4) when both points are below
// `upper_bound`. Points keep their low 16 bits, so callers stay below
// 32768 points.
std::expected<void, ForceFieldKernelError> push_pair_term(PairColumns& columns, uint64_t upper_bound,
                                                          uint32_t i, uint32_t j, double value);

}  // namespace kernel

namespace geometry {

struct TorsionCosine {
  double cos_phi = 0.0;
  std::array<double, 3> r1{}, r2{}, r3{}, r4{};
  std::array<double, 3> u1{}, u2{};
  double d1 = 0.0, d2 = 0.0;
};

// The dihedral a-b-c-d over three coordinates per point; the normal lengths
// are floored at 1e-5 and the cosine clamped into [-1, 1].
TorsionCosine torsion_cosine(std::span<const double> x, uint32_t a, uint32_t b, uint32_t c, uint32_t d);

}  // namespace geometry

}  // namespace brevantis::forcefield
