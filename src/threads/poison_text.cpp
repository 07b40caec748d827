/*
 * Writes a fixed Debug text without reading the error.
 */
#include "threads/poison_text.hpp"

namespace brevantis::threads {

void poison_error_debug(DebugWriter& w, const PoisonError&) { w.write("PoisonError { .. }"); }

}  // namespace brevantis::threads
