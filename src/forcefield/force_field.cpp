/*
 * Sums the energies and gradients of a list of terms over a set of points. Initialisation counts
 * the points and sizes the distance cache; after that, calc_energy and calc_grad flatten the
 * caller's rows, while energy_at and scaled_gradient work on a flat list passed in. Each
 * evaluation hands its terms a context that borrows the cache, and distance() fills it on demand.
 * Of these four, only energy_at clears the cache itself, so code that moves points must reset it
 * before calling another one.
 */
#include "forcefield/force_field.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/vector3.hpp"

namespace brevantis::forcefield {

namespace {

using Kernel = ForceFieldKernelError;

// n(n+1)/2 in 32-bit arithmetic: the product wraps before the halving, as
// the cache index does, so that an index past the wrap is caught as BadIndex.
uint32_t packed_size(uint32_t n) { return static_cast<uint32_t>(n * (n + 1u)) / 2u; }

}  // namespace

std::expected<ForceField, ForceFieldKernelError> ForceField::initialize(ForceField ff,
                                                                        std::span<const uint64_t> fixed) {
  if (auto ok = ff.initialize_in_place(fixed); !ok) return std::unexpected(std::move(ok.error()));
  return ff;
}

// Fixed points are added to those already there and are not compared with the point count here;
// the gradient functions do that. Without points the call fails and `initialized` stays false, so
// later evaluations are refused. Call it again when the number of points changes, because the
// count and cache size are taken only here.
std::expected<void, ForceFieldKernelError> ForceField::initialize_in_place(std::span<const uint64_t> fixed) {
  for (uint64_t f : fixed) fixed_points.push_back(static_cast<uint32_t>(f));
  initialized = false;
  dist_cache.clear();
  dist_cache.shrink_to_fit();
  num_points = static_cast<uint32_t>(positions.size());
  matrix_size = packed_size(num_points);
  dist_cache.assign(matrix_size, -1.0);
  dist_cache_enabled = true;
  if (num_points == 0) return std::unexpected(Kernel::NoPoints{});
  initialized = true;
  return {};
}

ForceField ForceField::clone_template() const {
  ForceField copy(dimension);
  copy.contribs.reserve(contribs.size());
  for (const auto& c : contribs) copy.contribs.push_back(c->clone_box());
  return copy;
}

// The context borrows `p` and the cache, so neither may be resized or freed while it is in use.
// Callers test `initialized` first, which is why it is simply set to true here.
EvaluationContext ForceField::context(std::span<const double> p) {
  EvaluationContext ctx;
  ctx.positions = p;
  ctx.dist_cache = dist_cache;
  ctx.dimension = dimension;
  ctx.num_points = num_points;
  ctx.matrix_size = matrix_size;
  ctx.initialized = true;
  return ctx;
}

std::expected<std::vector<double>, ForceFieldKernelError> ForceField::flatten_positions() const {
  if (!initialized) return std::unexpected(Kernel::NotInitialized{});
  std::vector<double> out;
  out.reserve(static_cast<size_t>(dimension) * positions.size());
  for (const auto& view : positions) {
    // Longer rows are cut to `dimension`, so they cannot make up for a short one: rows of 3 and 2
    // values in three dimensions give 5 instead of 6 and fail the test below.
    const size_t take = std::min<size_t>(dimension, view.size());
    out.insert(out.end(), view.begin(), view.begin() + static_cast<std::ptrdiff_t>(take));
  }
  if (out.size() != static_cast<size_t>(dimension) * positions.size()) {
    return std::unexpected(Kernel::TransferPostcondition{});
  }
  return out;
}

std::expected<double, ForceFieldKernelError> ForceField::calc_energy(std::vector<double>* per_term) {
  if (!initialized) return std::unexpected(Kernel::NotInitialized{});
  if (contribs.empty()) return 0.0;
  if (per_term) {
    per_term->clear();
    per_term->reserve(contribs.size());
  }
  auto flat = flatten_positions();
  if (!flat) return std::unexpected(std::move(flat.error()));
  const EvaluationContext ctx = context(*flat);
  double sum = 0.0;
  for (const auto& c : contribs) {
    auto e = c->energy(ctx);
    if (!e) return std::unexpected(std::move(e.error()));
    sum += *e;
    if (per_term) per_term->push_back(*e);
  }
  return sum;
}

std::expected<void, ForceFieldKernelError> ForceField::reset_distance_cache() {
  if (num_points == 0) return std::unexpected(Kernel::NoPoints{});
  if (!dist_cache_enabled) return std::unexpected(Kernel::NoDistanceMatrix{});
  const uint32_t need = packed_size(num_points);
  if (need > matrix_size) return std::unexpected(Kernel::MatrixSizeMismatch{});
  if (dist_cache.size() < need) dist_cache.resize(need);
  std::fill(dist_cache.begin(), dist_cache.begin() + need, -1.0);
  return {};
}

std::expected<double, ForceFieldKernelError> ForceField::energy_at(std::span<const double> p) {
  if (!initialized) return std::unexpected(Kernel::NotInitialized{});
  // Must come before the terms run: `p` changes from trial to trial, and distances kept from the
  // previous point would give a wrong energy.
  if (auto ok = reset_distance_cache(); !ok) return std::unexpected(std::move(ok.error()));
  if (contribs.empty()) return 0.0;
  // A short coordinate list would let terms read past it.
  if (p.size() < static_cast<size_t>(dimension) * num_points) {
    return std::unexpected(Kernel::TransferPostcondition{});
  }
  const EvaluationContext ctx = context(p);
  double sum = 0.0;
  for (const auto& c : contribs) {
    auto e = c->energy(ctx);
    if (!e) return std::unexpected(std::move(e.error()));
    sum += *e;
  }
  return sum;
}

// Does not clear the cache, so it must follow an energy_at call for the same `p`, or a cache
// reset. After energy_at it reuses the distances already computed there.
std::expected<double, ForceFieldKernelError> ForceField::scaled_gradient(std::span<const double> p,
                                                                         std::span<double> g) {
  std::fill(g.begin(), g.end(), 0.0);
  if (!initialized) return std::unexpected(Kernel::NotInitialized{});
  const size_t m = static_cast<size_t>(static_cast<uint32_t>(dimension * num_points));
  if (g.size() < m || p.size() < static_cast<size_t>(dimension) * num_points) {
    return std::unexpected(Kernel::TransferPostcondition{});
  }
  if (!contribs.empty()) {
    const EvaluationContext ctx = context(p);
    for (const auto& c : contribs) {
      if (auto ok = c->gradient(ctx, g); !ok) return std::unexpected(std::move(ok.error()));
    }
    // Done after all terms have added their share and before the largest entry is sought, so
    // forces on fixed points do not affect the scale.
    for (uint32_t f : fixed_points) {
      if (f >= num_points) return std::unexpected(Kernel::BadFixedPoint{f, num_points});
      std::fill_n(g.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(f) * dimension), dimension,
                  0.0);
    }
  }
  double largest = -1e8;
  for (size_t i = 0; i < m; ++i) {
    g[i] *= 0.1;
    largest = std::max(largest, std::fabs(g[i]));
  }
  // The entries, already cut to a tenth, are shrunk again until the largest is at most 10. A raw
  // maximum of 5000 is 500 here; s goes 0.1, 0.05, 0.025, 0.0125 and the maximum ends at 6.25. The
  // returned s leaves out the first factor of 0.1.
  if (largest > 10.0) {
    double s = 0.1;
    while (largest * s > 10.0) s *= 0.5;
    for (size_t i = 0; i < m; ++i) g[i] *= s;
    return s;
  }
  return 0.1;
}

// Neither clears `g` nor scales it, so a caller who wants the plain gradient passes zeros. Without
// terms it returns before touching `g`, fixed rows included.
std::expected<void, ForceFieldKernelError> ForceField::calc_grad(std::span<double> g, bool zero_fixed) {
  if (!initialized) return std::unexpected(Kernel::NotInitialized{});
  if (contribs.empty()) return {};
  auto flat = flatten_positions();
  if (!flat) return std::unexpected(std::move(flat.error()));
  if (g.size() < flat->size()) return std::unexpected(Kernel::TransferPostcondition{});
  const EvaluationContext ctx = context(*flat);
  for (const auto& c : contribs) {
    if (auto ok = c->gradient(ctx, g); !ok) return std::unexpected(std::move(ok.error()));
  }
  if (zero_fixed) {
    for (uint32_t f : fixed_points) {
      if (f >= num_points) return std::unexpected(Kernel::BadFixedPoint{f, num_points});
      std::fill_n(g.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(f) * dimension), dimension,
                  0.0);
    }
  }
  return {};
}

std::expected<double, ForceFieldKernelError> ForceField::distance(const EvaluationContext& ctx, uint32_t i,
                                                                  uint32_t j) {
  if (!ctx.initialized) return std::unexpected(Kernel::NotInitialized{});
  if (i >= ctx.num_points)
    return std::unexpected(Kernel::IndexOutOfRange{DistanceIndexArgument::I, i, ctx.num_points});
  if (j >= ctx.num_points)
    return std::unexpected(Kernel::IndexOutOfRange{DistanceIndexArgument::J, j, ctx.num_points});
  // Ordering the pair makes (3,1) and (1,3) share one entry: 1 + 3*4/2 = 7.
  const uint32_t lo = std::min(i, j);
  const uint32_t hi = std::max(i, j);
  const uint32_t k = lo + static_cast<uint32_t>(hi * (hi + 1u)) / 2u;
  if (k >= ctx.matrix_size || k >= ctx.dist_cache.size()) return std::unexpected(Kernel::BadIndex{});
  // Zero counts as computed, so coincident points are cached too.
  if (ctx.dist_cache[k] >= 0.0) return ctx.dist_cache[k];
  double sum = 0.0;
  const size_t a = static_cast<size_t>(i) * ctx.dimension;
  const size_t b = static_cast<size_t>(j) * ctx.dimension;
  for (uint32_t c = 0; c < ctx.dimension; ++c) {
    const double d = ctx.positions[a + c] - ctx.positions[b + c];
    sum += d * d;
  }
  const double dist = std::sqrt(sum);
  ctx.dist_cache[k] = dist;
  return dist;
}

namespace kernel {

// Both indices are tested before the first push, so a refused pair leaves the five columns equally
// long.
std::expected<void, ForceFieldKernelError> push_pair_term(PairColumns& columns, uint64_t upper_bound,
                                                          uint32_t i, uint32_t j, double value) {
  if (i >= upper_bound)
    return std::unexpected(Kernel::BondIndexOutOfRange{BondTermArgument::First, i, upper_bound});
  if (j >= upper_bound)
    return std::unexpected(Kernel::BondIndexOutOfRange{BondTermArgument::Second, j, upper_bound});
  columns.first.push_back(static_cast<uint16_t>(i));
  columns.second.push_back(static_cast<uint16_t>(j));
  columns.value.push_back(value);
  columns.is_1_4.push_back(0);
  columns.dielectric.push_back(1);
  return {};
}

}  // namespace kernel

namespace geometry {

// The axis is b-c; u1 and u2 are the normals of the planes a-b-c and b-c-d. `x` must reach entry
// 3*p + 2 for each index p passed. With a=(1,0,0), b=(0,0,0), c=(0,1,0), d=(1,1,0) both normals
// are (0,0,1) and the cosine is 1; d=(-1,1,0) flips the second normal and gives -1.
TorsionCosine torsion_cosine(std::span<const double> x, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  using model::vec::Vector3;
  auto point = [&](uint32_t p) {
    const size_t o = static_cast<size_t>(p) * 3;
    return Vector3{x[o], x[o + 1], x[o + 2]};
  };
  const Vector3 pa = point(a), pb = point(b), pc = point(c), pd = point(d);
  TorsionCosine out;
  out.r1 = model::vec::sub(pa, pb);
  out.r2 = model::vec::sub(pc, pb);
  out.r3 = model::vec::sub(pb, pc);
  out.r4 = model::vec::sub(pd, pc);
  const Vector3 t1 = model::vec::cross(out.r1, out.r2);
  const Vector3 t2 = model::vec::cross(out.r3, out.r4);
  // Three points in a line have a zero cross product. The floor avoids a division by zero; the
  // normal then stays zero and the cosine comes out as 0.
  out.d1 = std::max(model::vec::length(t1), 1e-5);
  out.d2 = std::max(model::vec::length(t2), 1e-5);
  out.u1 = model::vec::scaled(t1, 1.0 / out.d1);
  out.u2 = model::vec::scaled(t2, 1.0 / out.d2);
  out.cos_phi = std::clamp(model::vec::dot(out.u1, out.u2), -1.0, 1.0);
  return out;
}

}  // namespace geometry

}  // namespace brevantis::forcefield
