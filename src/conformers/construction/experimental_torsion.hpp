#pragma once

// The experimental torsion term of the refinement force field: for each
// torsion a six-term Fourier series sum V_m (1 + s_m cos m phi) about its
// central bond j-k, all torsions of a molecule in one term.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "forcefield/force_field.hpp"

namespace brevantis::conformers::construction {

struct ExperimentalTorsionTerm {
  std::array<double, 6> force_constants{};  // V1 ... V6
  std::array<int32_t, 6> signs{};           // s1 ... s6
  std::array<uint64_t, 4> atoms{};          // i, j, k, l
};

class ExperimentalTorsionContrib final : public forcefield::ForceFieldContrib {
 public:
  // The point count of the field the term belongs to; evaluation needs it.
  std::optional<uint64_t> owner;
  std::vector<ExperimentalTorsionTerm> terms;

  // A degenerate torsion (a normal shorter than 1e-10) counts as phi = 90
  // degrees in the energy and adds no gradient.
  std::expected<double, forcefield::ForceFieldKernelError> energy(
      const forcefield::EvaluationContext& ctx) const override;
  // Fails with BadIndex at the first term with an atom beyond `grad`; the
  // terms before it have added their share.
  std::expected<void, forcefield::ForceFieldKernelError> gradient(const forcefield::EvaluationContext& ctx,
                                                                  std::span<double> grad) const override;
  std::unique_ptr<forcefield::ForceFieldContrib> clone_box() const override;
};

}  // namespace brevantis::conformers::construction
