#pragma once

// The improper torsions that keep sp2 centres planar: UFF inversion terms,
// all of a force field in one term, each evaluated by the UFF rule.

#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "forcefield/force_field.hpp"
#include "forcefield/uff/terms.hpp"

namespace brevantis::conformers::construction {

class ImproperTorsionContrib final : public forcefield::ForceFieldContrib {
 public:
  // Each entry's idx2 is the centre; its indices are checked when built.
  std::vector<forcefield::uff::UffInversionContrib> terms;

  std::expected<double, forcefield::ForceFieldKernelError> energy(
      const forcefield::EvaluationContext& ctx) const override;
  // Never fails; a degenerate term adds nothing.
  std::expected<void, forcefield::ForceFieldKernelError> gradient(const forcefield::EvaluationContext& ctx,
                                                                  std::span<double> grad) const override;
  std::unique_ptr<forcefield::ForceFieldContrib> clone_box() const override;
};

}  // namespace brevantis::conformers::construction
