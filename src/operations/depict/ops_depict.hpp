#pragma once

// Generated 2D coordinates stored as a 2D conformer of the molecule.

#include <expected>

#include "depict/coordinate_2d_params.hpp"
#include "operations/context.hpp"

namespace brevantis::operations::ops::depict {

std::expected<void, OperationError> with_2d_coordinates_impl(OperationContext& context,
                                                             const ::brevantis::depict::Coordinate2DParams& params);

}  // namespace brevantis::operations::ops::depict
