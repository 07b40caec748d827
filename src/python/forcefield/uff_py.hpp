#pragma once

// What the force-field area of the interface lends the error conversion: the
// exceptions of failed UFF and MMFF optimisations and evaluations.

#include "diagnostics/error.hpp"
#include "python/binding/binding.hpp"

namespace brevantis::py::forcefield_py {

// brevantis.UffOptimizationError for a UffOptimizationError (a new
// reference), with its kind object, the requested conformer and the cause
// chain; on a failure while building it, the error of that failure.
PyObject* uff_optimization_error_to_pyerr(const Error& e);
// brevantis.MmffOptimizationError for an MmffOptimizationError: kind
// "MmffOptimization" and, as cause, the error's own chain as plain
// ValueErrors down to a typing error, which keeps its class.
PyObject* mmff_optimization_error_to_pyerr(const Error& e);

}  // namespace brevantis::py::forcefield_py
