#pragma once

// The one minimiser of the system: quasi-Newton (BFGS) with a backtracking
// line search over every coordinate of a kernel force field.

#include <cstdint>
#include <expected>

#include "forcefield/force_field.hpp"

namespace brevantis::forcefield::optimizer {

struct BfgsOutcome {
  // 0 when a convergence test was met, 1 when the iteration limit came first.
  uint32_t needs_more = 0;
  // The last iteration begun; 0 when none ran.
  uint32_t iterations = 0;
  bool operator==(const BfgsOutcome&) const = default;
};

// Writes the result through the point views on success only. The final
// energy is not returned: call `ForceField::calc_energy` afterwards. The
// dense inverse Hessian needs (3n)^2 values; a size that cannot be held
// raises std::bad_alloc.
std::expected<BfgsOutcome, ForceFieldKernelError> bfgs_minimize(ForceField& ff, uint32_t max_iterations,
                                                                double grad_tol);

}  // namespace brevantis::forcefield::optimizer
