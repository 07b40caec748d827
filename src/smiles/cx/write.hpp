#pragma once

// CXSMILES: the SMILES text, a blank and one extension block with what
// SMILES cannot say. The molecule is only read; every change the write needs
// happens on private copies.

#include <expected>
#include <string>

#include "model/coordinates.hpp"
#include "smiles/write/output_params.hpp"
#include "smiles/writer_errors.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::smiles {

std::expected<std::string, SmilesWriteError> to_cx_smiles_with_params(
    const DetachedMoleculeView& view, const model::CoordinateBlock& coordinates,
    const CxSmilesWriteParams& params);

// The SMILES of a selection of atoms and bonds followed by the extension
// block of the written ones, numbered by their places in the fragment text.
std::expected<std::string, FragmentSmilesError> write_fragment_cx_smiles(
    const DetachedMoleculeView& view, const model::CoordinateBlock& coordinates,
    const valence::ValenceCache* valences, const FragmentCxSmilesWriteParams& params);

}  // namespace brevantis::smiles
