#pragma once

// The operation error wraps domain errors of areas whose own types it does
// not name yet through the shared holder of any error value.

#include "diagnostics/any_error.hpp"

namespace brevantis::operations {

using ::brevantis::AnyError;

}  // namespace brevantis::operations
