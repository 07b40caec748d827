#pragma once

#include "python/binding.hpp"

namespace brevantis::py {

// Each area of the interface adds its classes, exception classes and
// functions to the module.
using AreaInit = int (*)(PyObject* module);

int register_internal(PyObject* module);
int register_fingerprints_and_smiles(PyObject* module);
int register_valence(PyObject* module);
int register_sanitization(PyObject* module);
int register_atoms_and_bonds(PyObject* module);

// The Molecule methods of the atoms-and-bonds area.
extern const MethodEntry kMoleculeAtomBondMethods[4];

// In the order the module body runs them.
inline constexpr AreaInit kAreas[] = {
    register_fingerprints_and_smiles,
    register_valence,
    register_sanitization,
    register_atoms_and_bonds,
    register_internal,
};

}  // namespace brevantis::py
