#pragma once

// The atom-pair code of one atom, with the molecule it was computed on:
// labelling CIP centres for the code may give that molecule new blocks.

#include <cstdint>
#include <expected>

#include "fingerprints/atom_pair_codes.hpp"
#include "operations/molecule.hpp"

namespace brevantis::operations {

struct AtomPairAtomCodeResult {
  Molecule molecule;
  uint32_t code = 0;
};

std::expected<AtomPairAtomCodeResult, OperationError> with_atom_pair_atom_code(
    const Molecule& molecule, uint64_t atom_id, const fingerprints::atom_code::AtomCodeOptions& options);

}  // namespace brevantis::operations
