#pragma once

#include "diagnostics/debug.hpp"
#include "threads/poison_errors.hpp"

namespace brevantis::threads {

// The error holds nothing to show, and its Debug text says so.
void poison_error_debug(DebugWriter& w, const PoisonError& e);

}  // namespace brevantis::threads
