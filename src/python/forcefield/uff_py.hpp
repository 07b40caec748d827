#pragma once

// What the UFF area of the interface lends the error conversion: the
// exception of a failed UFF optimisation or evaluation.

#include "diagnostics/error.hpp"
#include "python/binding/binding.hpp"

namespace brevantis::py::forcefield_py {

// brevantis.UffOptimizationError for a UffOptimizationError (a new
// reference), with its kind object, the requested conformer and the cause
// chain; on a failure while building it, the error of that failure.
PyObject* uff_optimization_error_to_pyerr(const Error& e);

}  // namespace brevantis::py::forcefield_py
