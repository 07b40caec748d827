#pragma once

// Seam for the chemistry a parse runs in its pipeline mode (the mode the
// reaction-template reader uses): hydrogen removal or sanitization, then the
// stereo finalisation of the parsed molecule. It is wired to the valence and
// stereo areas when they land; until then it refuses to run, so that no
// caller mistakes an unsanitized molecule for a sanitized one.

#include <expected>

#include "smiles/molecule_parts.hpp"
#include "smiles/parse_params.hpp"
#include "smiles/smiles_errors.hpp"

namespace brevantis::smiles {

std::expected<void, SmilesError> run_parse_pipeline(MoleculeParts& parts, const SmilesParseParams& params);

}  // namespace brevantis::smiles
