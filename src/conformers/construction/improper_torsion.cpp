/*
 * Evaluates a list of UFF inversion terms by handing each to the UFF routines in turn: the energy
 * is their plain sum, and the gradient calls run one after another over the same output array. An
 * empty list gives zero energy and leaves the gradient as it was.
 */
#include "conformers/construction/improper_torsion.hpp"

namespace brevantis::conformers::construction {

using forcefield::ForceFieldKernelError;

std::expected<double, ForceFieldKernelError> ImproperTorsionContrib::energy(
    const forcefield::EvaluationContext& ctx) const {
  double e = 0.0;
  for (const auto& t : terms) e += forcefield::uff::inversion::inversion_energy(t, ctx.positions);
  return e;
}

std::expected<void, ForceFieldKernelError> ImproperTorsionContrib::gradient(
    const forcefield::EvaluationContext& ctx, std::span<double> grad) const {
  for (const auto& t : terms) forcefield::uff::inversion::add_inversion_gradient(t, ctx.positions, grad);
  return {};
}

std::unique_ptr<forcefield::ForceFieldContrib> ImproperTorsionContrib::clone_box() const {
  return std::make_unique<ImproperTorsionContrib>(*this);
}

}  // namespace brevantis::conformers::construction
