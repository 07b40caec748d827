#include "conformers/conformers_errors.hpp"

namespace brevantis::conformers {

// The held choice reads as the record's only item: ConformerRunError(Generation(...)).
void conformer_run_error_debug(DebugWriter& w, const ConformerRunError& e) {
  debug_tuple(w, "ConformerRunError", e.held);
}

}  // namespace brevantis::conformers
