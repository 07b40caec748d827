/*
 * Writes the fixed Debug text for each kind of reservation failure; the argument's type alone
 * selects the text.
 */
#include "diagnostics/allocation_debug.hpp"

namespace brevantis::diagnostics {

void capacity_overflow_debug(DebugWriter& w, const TryReserveError::CapacityOverflow&) {
  w.write("TryReserveError { kind: CapacityOverflow }");
}

void allocator_refused_debug(DebugWriter& w, const TryReserveError::AllocatorRefused&) {
  w.write("TryReserveError { kind: AllocError }");
}

}  // namespace brevantis::diagnostics
