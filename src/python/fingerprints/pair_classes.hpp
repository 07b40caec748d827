#pragma once

// The bound atom-pair and topological-torsion option classes, named by
// more than one file of the fingerprint interface.

#include "fingerprints/atom_pair.hpp"
#include "fingerprints/torsion.hpp"
#include "fingerprints/torsion_generator.hpp"
#include "fingerprints/torsion_legacy.hpp"
#include "python/binding.hpp"

namespace brevantis::py {

BV_PY_CLASS(::brevantis::fingerprints::AtomPairAtomInvGenerator, "AtomPairAtomInvariantsGenerator", WithDict);
BV_PY_CLASS(::brevantis::fingerprints::AtomPairParams, "AtomPairParams", WithDict);
BV_PY_CLASS(::brevantis::fingerprints::AtomPairFingerprintParams, "AtomPairFingerprintParams", WithDict);
BV_PY_CLASS(::brevantis::fingerprints::TopologicalTorsionParams, "TopologicalTorsionParams", WithDict);
BV_PY_CLASS(::brevantis::fingerprints::TopologicalTorsionFingerprintParams, "TopologicalTorsionFingerprintParams",
            WithDict);
BV_PY_CLASS(::brevantis::fingerprints::LegacyTopologicalTorsionParams, "LegacyTopologicalTorsionParams", WithDict);

int register_torsion_generator(PyObject* module);

}  // namespace brevantis::py
