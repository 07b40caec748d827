/*
 * Evaluates a six-term cosine series per torsion, and its gradient, over flat coordinate arrays
 * with three doubles per point. Energy and gradient share one geometry step that builds the bond
 * vectors and the two plane normals; they then expand cos m phi or sin m phi as polynomials, so
 * the angle itself is never computed. Both return at once when there are no terms and otherwise
 * check the owner count and the atom indices first, because the geometry step reads coordinates
 * unchecked. The gradient converts dE/dphi to dE/dcos phi and leaves the spreading over the four
 * atoms to the MMFF torsion routine.
 */
#include "conformers/construction/experimental_torsion.hpp"

#include <algorithm>
#include <cmath>

#include "diagnostics/fatal.hpp"
#include "mmff/terms.hpp"
#include "model/vector3.hpp"

namespace brevantis::conformers::construction {

namespace {

namespace vec = model::vec;
using vec::Vector3;
using Kernel = forcefield::ForceFieldKernelError;

// Used twice: as the shortest usable normal and as the smallest sin phi the gradient divides by.
constexpr double kDegenerate = 1e-10;

struct TorsionGeometry {
  Vector3 r1, r2, r3, r4;
  Vector3 t1, t2;
  double d1 = 0.0, d2 = 0.0;
  bool degenerate() const { return d1 < kDegenerate || d2 < kDegenerate; }
};

Vector3 point(std::span<const double> x, uint64_t p) { return {x[3 * p], x[3 * p + 1], x[3 * p + 2]}; }

// The bond vectors are oriented so that a cis arrangement gives equal normals. With points
// (0,1,0), (0,0,0), (1,0,0), (1,1,0) both normals are (0,0,-1), hence cos phi = 1 and phi = 0.
TorsionGeometry geometry(std::span<const double> x, const std::array<uint64_t, 4>& a) {
  const Vector3 p1 = point(x, a[0]), p2 = point(x, a[1]), p3 = point(x, a[2]), p4 = point(x, a[3]);
  TorsionGeometry g;
  g.r1 = vec::sub(p1, p2);
  g.r2 = vec::sub(p3, p2);
  g.r3 = vec::sub(p2, p3);
  g.r4 = vec::sub(p4, p3);
  g.t1 = vec::cross(g.r1, g.r2);
  g.t2 = vec::cross(g.r3, g.r4);
  g.d1 = vec::length(g.t1);
  g.d2 = vec::length(g.t2);
  return g;
}

// cos m phi for m = 1 ... 6 as polynomials in c = cos phi.
std::array<double, 6> multiple_cosines(double c) {
  // At c = 0.5 (60 degrees) the results are 0.5, -0.5, -1, -0.5, 0.5, 1.
  const double c2 = c * c, c3 = c2 * c, c4 = c2 * c2;
  return {c,
          2.0 * c2 - 1.0,
          4.0 * c3 - 3.0 * c,
          8.0 * c4 - 8.0 * c2 + 1.0,
          16.0 * c4 * c - 20.0 * c3 + 5.0 * c,
          32.0 * c4 * c2 - 48.0 * c4 + 18.0 * c2 - 1.0};
}

// sin m phi for m = 1 ... 6 from c = cos phi and s = sin phi.
std::array<double, 6> multiple_sines(double c, double s) {
  const double c2 = c * c, c3 = c2 * c;
  return {s,
          2.0 * s * c,
          s * (4.0 * c2 - 1.0),
          s * (8.0 * c3 - 4.0 * c),
          s * (16.0 * c2 * c2 - 12.0 * c2 + 1.0),
          s * (32.0 * c3 * c2 - 32.0 * c3 + 6.0 * c)};
}

// The builder sets the owner and keeps every atom below it; anything else
// is a force field put together by hand against the contract.
void check_contract(const std::optional<uint64_t>& owner, std::span<const double> positions,
                    const std::vector<ExperimentalTorsionTerm>& terms) {
  if (!owner) fatal("no owner");
  if (positions.empty()) fatal("bad vector");
  // The owner is a point count, so the array length is divided by three; a longer array passes.
  if (positions.size() / 3 < *owner) fatal("bad vector length for force-field positions");
  for (const auto& t : terms) {
    for (uint64_t a : t.atoms) {
      if (a >= positions.size() / 3) fatal("torsion atom beyond the force-field positions");
    }
  }
}

}  // namespace

std::expected<double, Kernel> ExperimentalTorsionContrib::energy(
    const forcefield::EvaluationContext& ctx) const {
  // Returning before the contract check lets a term list without entries work with no owner set.
  if (terms.empty()) return 0.0;
  check_contract(owner, ctx.positions, terms);
  double e = 0.0;
  for (const auto& t : terms) {
    const TorsionGeometry g = geometry(ctx.positions, t.atoms);
    // Rounding can push the quotient just past 1, so it is clamped; the degenerate case must avoid
    // the division by a vanishing length.
    const double c = g.degenerate() ? 0.0 : std::clamp(vec::dot(g.t1, g.t2) / (g.d1 * g.d2), -1.0, 1.0);
    const auto cosines = multiple_cosines(c);
    for (size_t m = 0; m < 6; ++m) {
      e += t.force_constants[m] * (1.0 + static_cast<double>(t.signs[m]) * cosines[m]);
    }
  }
  return e;
}

std::expected<void, Kernel> ExperimentalTorsionContrib::gradient(const forcefield::EvaluationContext& ctx,
                                                                 std::span<double> grad) const {
  if (terms.empty()) return {};
  check_contract(owner, ctx.positions, terms);
  if (grad.empty()) fatal("bad vector");
  if (grad.size() / 3 < *owner) fatal("bad gradient length for force-field positions");
  for (const auto& t : terms) {
    const TorsionGeometry g = geometry(ctx.positions, t.atoms);
    if (g.degenerate()) continue;
    const Vector3 n1 = vec::scaled(g.t1, 1.0 / g.d1), n2 = vec::scaled(g.t2, 1.0 / g.d2);
    const double c = std::clamp(vec::dot(n1, n2), -1.0, 1.0);
    const double s_sq = 1.0 - c * c;
    // The root drops the sign of phi. That is harmless to the result, since every sine carries the
    // factor s and the later division by s cancels it.
    const double s = s_sq > 0.0 ? std::sqrt(s_sq) : 0.0;
    const auto sines = multiple_sines(c, s);
    double de_dphi = 0.0;
    for (size_t m = 0; m < 6; ++m) {
      // For V1 = 2, s1 = 1 and phi = 60 degrees this gives -1.732; dividing by -s = -0.866 yields
      // dE/dcos phi = 2, the slope of 2 (1 + c).
      de_dphi -=
          static_cast<double>(m + 1) * t.force_constants[m] * static_cast<double>(t.signs[m]) * sines[m];
    }
    // dE/dcos(phi); at phi = 0 or 180 degrees dE/dphi vanishes with s.
    const double de_dcos = s >= kDegenerate ? -de_dphi / s : -de_dphi / c;
    auto ok = mmff::torsion_angle::add_torsion_gradient(
        g.r1, g.r2, g.r3, g.r4, n1, n2, grad, grad.size() / 3, static_cast<uint32_t>(t.atoms[0]),
        static_cast<uint32_t>(t.atoms[1]), static_cast<uint32_t>(t.atoms[2]),
        static_cast<uint32_t>(t.atoms[3]), g.d1, g.d2, de_dcos, c);
    if (!ok) return std::unexpected(Kernel::BadIndex{});
  }
  return {};
}

std::unique_ptr<forcefield::ForceFieldContrib> ExperimentalTorsionContrib::clone_box() const {
  return std::make_unique<ExperimentalTorsionContrib>(*this);
}

}  // namespace brevantis::conformers::construction
