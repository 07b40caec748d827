#pragma once

// Biomolecular structures as molecules: a structure converted into a new
// molecule, and PDB text read through the structure reader into one.

#include <expected>
#include <string_view>

#include "bio/hierarchy.hpp"
#include "bio/pdb/read.hpp"
#include "bio/to_molecule.hpp"
#include "operations/bio/bio_molecule_errors.hpp"
#include "operations/molecule.hpp"

namespace brevantis::operations {

// A new molecule that shares nothing with the structure.
std::expected<Molecule, BioMoleculeError> structure_to_molecule_with_params(
    const bio::BioStructure& structure, const bio::BioMoleculeParams& params);

}  // namespace brevantis::operations
