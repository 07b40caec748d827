#pragma once

// CXSMILES: the SMILES text, a blank and one extension block with what
// SMILES cannot say. The molecule is only read; every change the write needs
// happens on private copies.

#include <expected>
#include <string>

#include "model/coordinates.hpp"
#include "smiles/write/output_params.hpp"
#include "smiles/writer_errors.hpp"

namespace brevantis::smiles {

std::expected<std::string, SmilesWriteError> to_cx_smiles_with_params(
    const DetachedMoleculeView& view, const model::CoordinateBlock& coordinates,
    const CxSmilesWriteParams& params);

}  // namespace brevantis::smiles
