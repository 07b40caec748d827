#pragma once

// The distance-geometry force field: distance violations against the
// bounds, chiral volumes against their ranges, and a pull of the fourth
// coordinate to zero, on the kernel force field over the attempt's points.

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "conformers/bounds_matrix.hpp"
#include "conformers/conformers_errors.hpp"
#include "conformers/numeric.hpp"
#include "conformers/stereo_constraints.hpp"
#include "forcefield/force_field.hpp"

namespace brevantis::conformers {

struct DgForceFieldSettings {
  std::vector<uint64_t> fixed_points;
  double chiral_weight = 1.0;
  double fourth_dimension_weight = 0.1;
  double basin_size_tolerance = 5.0;
  std::optional<std::vector<uint8_t>> fixed_flags;
};

namespace distgeom {

// The points must outlive the field: it views them and minimisation writes
// into them.
std::expected<forcefield::ForceField, ConformerOptimizerError> construct_force_field(
    const BoundsMatrix& bounds, numeric::Points& points, const std::vector<ChiralSet>& chiral_sets,
    const DgForceFieldSettings& settings);

// A kernel failure of building or minimising the field, as the conformer
// optimiser reports it: a construction failure holding the kernel's error.
ConformerOptimizerError kernel_failure(forcefield::ForceFieldKernelError e);

// (p1 - p4) . ((p2 - p4) x (p3 - p4)) over the first three coordinates.
std::expected<double, ConformerOptimizerError> chiral_volume(uint64_t p1, uint64_t p2, uint64_t p3,
                                                             uint64_t p4, const numeric::Points& points);

}  // namespace distgeom
}  // namespace brevantis::conformers
