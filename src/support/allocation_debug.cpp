/*
 * Writes each reservation failure as fixed text; the arguments stay unnamed because they only
 * select the overload's wording.
 */
#include "support/allocation_debug.hpp"

namespace brevantis::support {

void capacity_overflow_debug(DebugWriter& w, const TryReserveError::CapacityOverflow&) {
  w.write("TryReserveError { kind: CapacityOverflow }");
}

void allocator_refused_debug(DebugWriter& w, const TryReserveError::AllocatorRefused&) {
  w.write("TryReserveError { kind: AllocError }");
}

}  // namespace brevantis::support
