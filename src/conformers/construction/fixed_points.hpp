#pragma once

// The points an embedding stage holds still: the atoms of the coordinate
// map, when the start was drawn in a random box around them.

#include <cstdint>
#include <expected>
#include <vector>

#include "conformers/conformers_errors.hpp"
#include "conformers/embed_params.hpp"

namespace brevantis::conformers::construction {

// The map's keys in ascending order when `use_random_coords` is set, else
// none: a metric-matrix start places the mapped atoms only approximately.
// Every key must lie in [0, n).
std::expected<std::vector<uint64_t>, ConformerGenerationError> fixed_points_from_coordinate_map(
    const EmbedParams& params, uint64_t n);

}  // namespace brevantis::conformers::construction
