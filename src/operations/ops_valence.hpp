#pragma once

// Valence perception as a molecule operation: the explicit valence and
// implicit hydrogen count of every atom, stored in the derived cache. The
// graph is untouched, so the result shares topology, coordinates and
// properties with the source.

#include <expected>

#include "operations/context.hpp"

namespace brevantis::operations::ops::valence {

// The body of "with_assigned_valence_with_params". With `strict` false,
// impossible valences do not fail.
std::expected<void, OperationError> assign_valence_impl(OperationContext& context, bool strict);

}  // namespace brevantis::operations::ops::valence
