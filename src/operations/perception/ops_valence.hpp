#pragma once

// Valence perception as a molecule operation: the explicit valence and
// implicit hydrogen count of every atom, stored in the derived cache. The
// graph is untouched, so the result shares topology, coordinates and
// properties with the source.

#include <cstdint>
#include <expected>

#include "operations/context.hpp"

namespace brevantis::operations {

enum class ValenceModel : uint8_t { Conventional = 0 };

// The options of the valence operation (Python `ValenceParams`).
struct ValenceParams {
  ValenceModel model = ValenceModel::Conventional;
  // Off: impossible valences do not fail.
  bool strict = true;
};

namespace ops::valence {

// The body of "with_assigned_valence_with_params".
std::expected<void, OperationError> assign_valence_impl(OperationContext& context,
                                                        const ValenceParams& params);

}  // namespace ops::valence
}  // namespace brevantis::operations
