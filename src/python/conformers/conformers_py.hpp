#pragma once

// The classes of the conformer area of the interface and what it shares
// with the Molecule class: EmbedParams, the embedding methods and their
// result classes.

#include <cstddef>

#include "conformers/embed_params.hpp"
#include "operations/conformers/embedding.hpp"
#include "python/binding/binding.hpp"

namespace brevantis::py {

BV_PY_CLASS(::brevantis::conformers::EmbedParams, "EmbedParams", WithDict);
BV_PY_CLASS(operations::EmbedMoleculeResult, "EmbedMoleculeResult", Plain);
BV_PY_CLASS(operations::EmbedMultipleConfsResult, "EmbedMultipleConfsResult", Plain);

namespace conformers_py {

// The sixteen embedding methods of Molecule.
extern const MethodEntry kMoleculeEmbeddingMethods[];
extern const size_t kMoleculeEmbeddingMethodCount;

}  // namespace conformers_py
}  // namespace brevantis::py
