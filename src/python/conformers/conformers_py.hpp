#pragma once

// The classes of the conformer area of the interface and what it shares
// with the Molecule class: EmbedParams, the embedding methods and their
// result classes.

#include <cstddef>

#include "conformers/embed_params.hpp"
#include "python/binding/binding.hpp"

namespace brevantis::py {

BV_PY_CLASS(::brevantis::conformers::EmbedParams, "EmbedParams", WithDict);

namespace conformers_py {

// EmbedMoleculeResult and EmbedMultipleConfsResult.
int register_embedding_results(PyObject* module);

// The sixteen embedding methods of Molecule.
extern const MethodEntry kMoleculeEmbeddingMethods[];
extern const size_t kMoleculeEmbeddingMethodCount;

}  // namespace conformers_py
}  // namespace brevantis::py
