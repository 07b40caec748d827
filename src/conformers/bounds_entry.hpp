#pragma once

// The stand-alone distance-bounds matrix of a molecule: prepared from its
// topology alone and returned as rows, upper bounds right of the diagonal.

#include <expected>
#include <memory>
#include <vector>

#include "conformers/bounds_matrix.hpp"
#include "conformers/conformers_errors.hpp"
#include "forcefield/uff/params.hpp"
#include "model/topology.hpp"

namespace brevantis::conformers::bounds {

// `uff_table` absent means the built-in UFF table.
std::expected<std::vector<std::vector<double>>, BoundsPreparationError> dg_bounds_matrix(
    const model::TopologyBlock& topology,
    std::shared_ptr<const forcefield::uff::UffParamTable> uff_table = nullptr);

// The same bounds as the matrix itself, for callers that hand its cells on
// whole rather than copy them into rows.
std::expected<BoundsMatrix, BoundsPreparationError> dg_bounds(
    const model::TopologyBlock& topology,
    std::shared_ptr<const forcefield::uff::UffParamTable> uff_table = nullptr);

}  // namespace brevantis::conformers::bounds
