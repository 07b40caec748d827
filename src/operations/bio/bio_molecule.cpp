#include "operations/bio/bio_molecule.hpp"

#include "operations/perception/ops_valence.hpp"

namespace brevantis::operations {

std::expected<Molecule, BioMoleculeError> structure_to_molecule_with_params(
    const bio::BioStructure& structure, const bio::BioMoleculeParams& params) {
  auto parts = bio::structure_to_molecule_parts(structure, params);
  if (!parts) return std::unexpected(BioMoleculeError::Conversion{std::move(parts).error()});
  Molecule molecule = Molecule::from_block_set(MoleculeBlocks::from_parts(
      std::move(parts->topology), std::move(parts->coordinates), std::move(parts->properties)));
  // A sanitized molecule carries its valences, as every other reader's does,
  // so that fingerprints and descriptors can use it as it stands.
  if (params.sanitize) {
    if (auto assigned = molecule.assign_valence_with_params_(ValenceParams{}); !assigned)
      return std::unexpected(BioMoleculeError::Construction{std::move(assigned).error()});
  }
  return molecule;
}

}  // namespace brevantis::operations
