#pragma once

// The five UFF energy terms: bond stretch, angle bend, torsion, inversion
// and van der Waals pair. Each is a small record over three coordinates per
// point; pair distances come from the kernel's cache.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>

#include "forcefield/force_field.hpp"

namespace brevantis::forcefield::uff {

class UffBondStretchContrib final : public ForceFieldContrib {
 public:
  double rest_length = 0.0;
  double force_constant = 0.0;
  uint32_t idx1 = 0, idx2 = 0;

  UffBondStretchContrib(double r0, double kb, uint32_t i, uint32_t j)
      : rest_length(r0), force_constant(kb), idx1(i), idx2(j) {}
  std::expected<double, ForceFieldKernelError> energy(const EvaluationContext& ctx) const override;
  std::expected<void, ForceFieldKernelError> gradient(const EvaluationContext& ctx,
                                                      std::span<double> grad) const override;
  std::unique_ptr<ForceFieldContrib> clone_box() const override;
};

// Angle forms: 0 general (Fourier in theta0), 1 linear, 2 the axial pair of
// a trigonal bipyramid, 3 trigonal, 4 square planar or octahedral.
class UffAngleBendContrib final : public ForceFieldContrib {
 public:
  double force_constant = 0.0;
  double c0 = 0.0, c1 = 0.0, c2 = 0.0;
  double theta0 = 0.0;                    // radians
  uint32_t idx1 = 0, idx2 = 0, idx3 = 0;  // idx2 is the vertex
  uint32_t order = 0;

  UffAngleBendContrib() = default;
  std::expected<double, ForceFieldKernelError> energy(const EvaluationContext& ctx) const override;
  std::expected<void, ForceFieldKernelError> gradient(const EvaluationContext& ctx,
                                                      std::span<double> grad) const override;
  std::unique_ptr<ForceFieldContrib> clone_box() const override;
};

// E = V/2 (1 - cos_term cos n phi) about the bond idx2-idx3; n is 2, 3 or 6.
class UffTorsionContrib final : public ForceFieldContrib {
 public:
  double force_constant = 0.0;
  double cos_term = 0.0;
  uint32_t idx1 = 0, idx2 = 0, idx3 = 0, idx4 = 0;
  uint32_t order = 0;

  UffTorsionContrib() = default;
  std::expected<double, ForceFieldKernelError> energy(const EvaluationContext& ctx) const override;
  std::expected<void, ForceFieldKernelError> gradient(const EvaluationContext& ctx,
                                                      std::span<double> grad) const override;
  std::unique_ptr<ForceFieldContrib> clone_box() const override;
};

// Out-of-plane term of the centre idx2: the angle of idx4 against the plane
// idx1-idx2-idx3.
class UffInversionContrib final : public ForceFieldContrib {
 public:
  double force_constant = 0.0;
  double c0 = 0.0, c1 = 0.0, c2 = 0.0;
  uint32_t idx1 = 0, idx2 = 0, idx3 = 0, idx4 = 0;

  UffInversionContrib() = default;
  // Coefficients from the centre's element and, for carbon, whether it
  // carries a double-bonded oxygen; every index must be below `n`.
  static std::expected<UffInversionContrib, ForceFieldIndexError> new_(uint64_t n, uint32_t idx1,
                                                                       uint32_t idx2, uint32_t idx3,
                                                                       uint32_t idx4,
                                                                       uint8_t centre_atomic_number,
                                                                       bool carbonyl);
  std::expected<double, ForceFieldKernelError> energy(const EvaluationContext& ctx) const override;
  std::expected<void, ForceFieldKernelError> gradient(const EvaluationContext& ctx,
                                                      std::span<double> grad) const override;
  std::unique_ptr<ForceFieldContrib> clone_box() const override;
};

// Lennard-Jones 12-6 pair; nothing beyond `threshold`.
class UffVdwContrib final : public ForceFieldContrib {
 public:
  double xij = 0.0;
  double well_depth = 0.0;
  double threshold = 0.0;
  uint32_t idx1 = 0, idx2 = 0;

  UffVdwContrib(double x, double d, double t, uint32_t i, uint32_t j)
      : xij(x), well_depth(d), threshold(t), idx1(i), idx2(j) {}
  std::expected<double, ForceFieldKernelError> energy(const EvaluationContext& ctx) const override;
  std::expected<void, ForceFieldKernelError> gradient(const EvaluationContext& ctx,
                                                      std::span<double> grad) const override;
  std::unique_ptr<ForceFieldContrib> clone_box() const override;
};

namespace inversion {

// On flat three-coordinate lists; shared with conformer embedding.
double inversion_energy(const UffInversionContrib& term, std::span<const double> x);
void add_inversion_gradient(const UffInversionContrib& term, std::span<const double> x,
                            std::span<double> grad);

}  // namespace inversion

}  // namespace brevantis::forcefield::uff
