#pragma once

// The parse-time stage that turns wedge marks of an extension block into
// chiral tags, when the block asked for it.

#include <expected>

#include "smiles/read/molecule_parts.hpp"
#include "smiles/smiles_errors.hpp"

namespace brevantis::smiles {

// Acts only when the properties hold "_needsDetectAtomStereo" (which it
// removes): the drawing's positions are those of the first flat conformer.
std::expected<void, SmilesError> detect_atom_stereo_from_wedges(MoleculeParts& parts);

}  // namespace brevantis::smiles
