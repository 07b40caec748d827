#pragma once

// The batched MMFF energy terms: each kind holds every instance of a force
// field in parallel columns, so one call evaluates all of them. They know
// no chemistry; the builder fills them with looked-up parameters.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "forcefield/force_field.hpp"

namespace brevantis::mmff {

using forcefield::EvaluationContext;
using forcefield::ForceFieldContrib;
using forcefield::ForceFieldKernelError;

class MmffBondStretchContrib final : public ForceFieldContrib {
 public:
  std::vector<uint32_t> i, j;
  std::vector<double> r0, kb;

  void push(uint32_t a, uint32_t b, double rest, double k);
  size_t size() const { return i.size(); }
  std::expected<double, ForceFieldKernelError> energy(const EvaluationContext& ctx) const override;
  std::expected<void, ForceFieldKernelError> gradient(const EvaluationContext& ctx,
                                                      std::span<double> grad) const override;
  std::unique_ptr<ForceFieldContrib> clone_box() const override;
};

class MmffAngleBendContrib final : public ForceFieldContrib {
 public:
  std::vector<int16_t> i, j, k;
  // Bit e of word e / 64: entry e is a linear angle.
  std::vector<uint64_t> linear;
  std::vector<double> theta0, ka;

  void push(uint32_t a, uint32_t b, uint32_t c, bool is_linear, double theta, double k_a);
  size_t size() const { return i.size(); }
  bool is_linear(size_t e) const { return (linear[e / 64] >> (e % 64)) & 1U; }
  std::expected<double, ForceFieldKernelError> energy(const EvaluationContext& ctx) const override;
  std::expected<void, ForceFieldKernelError> gradient(const EvaluationContext& ctx,
                                                      std::span<double> grad) const override;
  std::unique_ptr<ForceFieldContrib> clone_box() const override;
};

class MmffStretchBendContrib final : public ForceFieldContrib {
 public:
  std::vector<int16_t> i, j, k;
  std::vector<double> r0_ij, r0_kj, theta0, kba_ijk, kba_kji;

  void push(uint32_t a, uint32_t b, uint32_t c, double rij, double rkj, double theta, double k_ijk,
            double k_kji);
  size_t size() const { return i.size(); }
  std::expected<double, ForceFieldKernelError> energy(const EvaluationContext& ctx) const override;
  std::expected<void, ForceFieldKernelError> gradient(const EvaluationContext& ctx,
                                                      std::span<double> grad) const override;
  std::unique_ptr<ForceFieldContrib> clone_box() const override;
};

// l is the atom whose bend out of the plane i-j-k is measured; j central.
class MmffOopContrib final : public ForceFieldContrib {
 public:
  std::vector<int32_t> i, j, k, l;
  std::vector<double> koop;

  void push(uint32_t a, uint32_t b, uint32_t c, uint32_t d, double k_oop);
  size_t size() const { return i.size(); }
  std::expected<double, ForceFieldKernelError> energy(const EvaluationContext& ctx) const override;
  std::expected<void, ForceFieldKernelError> gradient(const EvaluationContext& ctx,
                                                      std::span<double> grad) const override;
  std::unique_ptr<ForceFieldContrib> clone_box() const override;
};

class MmffTorsionContrib final : public ForceFieldContrib {
 public:
  std::vector<int16_t> atom1, atom2, atom3, atom4;
  std::vector<double> V1, V2, V3;

  void push(uint32_t a, uint32_t b, uint32_t c, uint32_t d, double v1, double v2, double v3);
  size_t size() const { return atom1.size(); }
  std::expected<double, ForceFieldKernelError> energy(const EvaluationContext& ctx) const override;
  std::expected<void, ForceFieldKernelError> gradient(const EvaluationContext& ctx,
                                                      std::span<double> grad) const override;
  std::unique_ptr<ForceFieldContrib> clone_box() const override;
};

// Every van der Waals (buffered 14-7) and electrostatic (buffered Coulomb)
// pair of a force field.
class MmffNonbondedContrib final : public ForceFieldContrib {
 public:
  static constexpr uint8_t kVdw = 1;
  static constexpr uint8_t kElectrostatic = 2;

  std::vector<int16_t> atom1, atom2;
  std::vector<uint8_t> kinds;
  std::vector<double> r_star, epsilon, charge_term;
  std::vector<uint8_t> is_1_4, dielectric_code;

  void push(uint32_t a, uint32_t b, uint8_t kind, double rs, double eps, double q, uint8_t one_four,
            uint8_t code);
  size_t size() const { return atom1.size(); }
  std::expected<double, ForceFieldKernelError> energy(const EvaluationContext& ctx) const override;
  std::expected<void, ForceFieldKernelError> gradient(const EvaluationContext& ctx,
                                                      std::span<double> grad) const override;
  std::unique_ptr<ForceFieldContrib> clone_box() const override;
};

// A stand-alone buffered Coulomb pair term, filled one pair at a time by
// `forcefield::kernel::push_pair_term`.
class MmffEleContrib final : public ForceFieldContrib {
 public:
  forcefield::PairColumns columns;

  size_t size() const { return columns.first.size(); }
  std::expected<double, ForceFieldKernelError> energy(const EvaluationContext& ctx) const override;
  std::expected<void, ForceFieldKernelError> gradient(const EvaluationContext& ctx,
                                                      std::span<double> grad) const override;
  std::unique_ptr<ForceFieldContrib> clone_box() const override;
};

namespace torsion_angle {

// Which atom of a torsion had no gradient row.
struct TorsionGradientRowError {
  uint8_t position = 0;  // 0 ... 3 for i, j, k, l
  uint32_t index = 0;
  size_t rows = 0;
};

using Row = std::array<double, 3>;

// Spreads s * d(cos phi) over the four atoms; r1 ... r4 and the unit
// normals n1, n2 with their lengths d1, d2 are those of
// `geometry::torsion_cosine`. Nothing is written when an index has no row.
std::expected<void, TorsionGradientRowError> add_torsion_gradient(const Row& r1, const Row& r2, const Row& r3,
                                                                  const Row& r4, const Row& n1, const Row& n2,
                                                                  std::span<double> grad, size_t rows,
                                                                  uint32_t i, uint32_t j, uint32_t k,
                                                                  uint32_t l, double d1, double d2, double s,
                                                                  double cos_phi);

}  // namespace torsion_angle

}  // namespace brevantis::mmff
