#include "operations/bio/bio_molecule.hpp"

namespace brevantis::operations {

std::expected<Molecule, BioMoleculeError> structure_to_molecule_with_params(
    const bio::BioStructure& structure, const bio::BioMoleculeParams& params) {
  auto parts = bio::structure_to_molecule_parts(structure, params);
  if (!parts) return std::unexpected(BioMoleculeError::Conversion{std::move(parts).error()});
  return Molecule::from_block_set(MoleculeBlocks::from_parts(
      std::move(parts->topology), std::move(parts->coordinates), std::move(parts->properties)));
}

}  // namespace brevantis::operations
