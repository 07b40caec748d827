#pragma once

// What the force-field area of the interface shares with the rest of the
// binding: the persistent evaluator's registration, its Molecule factories
// and the conversion of its error record.

#include <cstddef>
#include <cstdint>

#include "forcefield/forcefield_errors.hpp"
#include "python/binding/binding.hpp"

namespace brevantis::py::persistent_ff {

// The stage at which assigning UFF parameters failed.
enum class UffParameterErrorKind : uint8_t { Preparation = 0, ParameterTable, Typing };

// MolecularForceField with its option, outcome and error-kind classes.
int register_persistent_forcefields(PyObject* module);

// uff_force_field, mmff_force_field and their _with_params forms.
extern const MethodEntry kMoleculePersistentForceFieldMethods[];
extern const size_t kMoleculePersistentForceFieldMethodCount;

// brevantis.ForceFieldError for an evaluator failure (a new reference).
PyObject* force_field_error_to_pyerr(const forcefield::ForceFieldError& e);

}  // namespace brevantis::py::persistent_ff
