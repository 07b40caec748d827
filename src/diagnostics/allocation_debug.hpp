#pragma once

// The Debug texts of a refused reservation name the failure's kind inside
// the error record, as callers print them.

#include "diagnostics/allocation_errors.hpp"
#include "diagnostics/debug.hpp"

namespace brevantis::diagnostics {

void capacity_overflow_debug(DebugWriter& w, const TryReserveError::CapacityOverflow& v);
void allocator_refused_debug(DebugWriter& w, const TryReserveError::AllocatorRefused& v);

}  // namespace brevantis::diagnostics
