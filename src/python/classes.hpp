#pragma once

// The bound classes that more than one area of the interface names.

#include "operations/molecule.hpp"
#include "python/binding.hpp"
#include "smiles/read/parse_params.hpp"
#include "smiles/write/writer_params.hpp"

namespace brevantis::py {

BV_PY_CLASS(operations::Molecule, "Molecule", Plain);
BV_PY_CLASS(smiles::SmilesParseParams, "SmilesParseParams", WithDict);
BV_PY_CLASS(smiles::SmilesWriteParams, "SmilesWriteParams", WithDict);

}  // namespace brevantis::py
