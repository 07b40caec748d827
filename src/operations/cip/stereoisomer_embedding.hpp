#pragma once

// The 3D check of stereoisomer enumeration: a candidate that no conformer
// can realise (a cage's impossible centres) is left out.

#include "cip/stereoisomers/stereoisomers.hpp"

namespace brevantis::operations {

// Embeds one conformer of a candidate, hydrogens added, with the default
// knowledge-based parameters and the candidate's own seed, so that the
// result does not depend on the run.
cip::stereoisomers::EmbeddingHook stereoisomer_embedding_check();

}  // namespace brevantis::operations
