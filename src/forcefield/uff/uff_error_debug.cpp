/*
 * Writes the debug text of six UFF error wrappers under their type names, dereferencing the
 * pointer to the wrapped error, which must therefore not be null. Parameter and bounds errors
 * become a record with a `cause` field, the other four a tuple.
 */
#include "forcefield/uff/uff_errors.hpp"

namespace brevantis::forcefield::uff {

void uff_parameter_error_debug(DebugWriter& w, const UffParameterError& e) {
  debug_record(w, "UffParameterError", "cause", *e.source);
}

void uff_bounds_error_debug(DebugWriter& w, const UffBoundsError& e) {
  debug_record(w, "UffBoundsError", "cause", *e.source);
}

void uff_evaluation_error_debug(DebugWriter& w, const UffEvaluationError& e) {
  debug_tuple(w, "UffEvaluationError", *e.source);
}

void uff_optimization_error_debug(DebugWriter& w, const UffOptimizationError& e) {
  debug_tuple(w, "UffOptimizationError", *e.source);
}

void uff_single_error_debug(DebugWriter& w, const UffSingleError& e) {
  debug_tuple(w, "UffSingleError", *e.run);
}

void uff_conformer_error_debug(DebugWriter& w, const UffConformerError& e) {
  debug_tuple(w, "UffConformerError", *e.run);
}

}  // namespace brevantis::forcefield::uff
