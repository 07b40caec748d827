#pragma once

// The chemistry a parse runs in its pipeline mode (the mode the
// reaction-template reader uses): hydrogen removal or sanitization, then the
// stereo finalisation of the parsed molecule, whose valences become the
// atoms' cached source valences.

#include <expected>

#include "smiles/read/molecule_parts.hpp"
#include "smiles/read/parse_params.hpp"
#include "smiles/smiles_errors.hpp"

namespace brevantis::smiles {

std::expected<void, SmilesError> run_parse_pipeline(MoleculeParts& parts, const SmilesParseParams& params);

}  // namespace brevantis::smiles
