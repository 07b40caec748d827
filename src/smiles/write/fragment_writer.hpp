#pragma once

// The SMILES of a chosen part of a molecule: the caller names the atoms (and
// optionally the bonds) by their indices in the whole molecule and may give
// any atom or bond a text of its own. Valences, rings, stereo and the
// canonical ranks are found on the whole molecule, so each atom is written
// as it stands in its molecule, not as an isolated piece.

#include <expected>
#include <string>
#include <vector>

#include "smiles/write/output_params.hpp"
#include "smiles/write/writer_params.hpp"
#include "smiles/writer_errors.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::smiles {

struct FragmentSmilesOutput {
  std::string smiles;
  // Molecule atom and bond indices in the order they were written, over all
  // components; a ring-closure bond at its closing digit.
  std::vector<size_t> atom_output_order;
  std::vector<size_t> bond_output_order;
};

// What a fragment text is written for. Before an extension block, atoms
// that only their extension data tell apart are ranked by it, as they are
// for the whole molecule's block, so that the block does not follow the
// input's atom order.
enum class FragmentTextFor : bool { Smiles, ExtensionBlock };

// `valences` are the molecule's cached ones, or null; unusable entries make
// the writer compute its own.
std::expected<FragmentSmilesOutput, FragmentSmilesError> write_fragment_smiles(
    const DetachedMoleculeView& view, const valence::ValenceCache* valences,
    const FragmentSmilesWriteParams& params, FragmentTextFor text_for = FragmentTextFor::Smiles);

}  // namespace brevantis::smiles
