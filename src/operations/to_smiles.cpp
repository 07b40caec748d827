/*
 * Writes a molecule as SMILES or CX SMILES by passing a view of its topology, properties and valid
 * cached rings to the writer; the CX form also hands over the coordinates, and writer errors are
 * returned unchanged.
 */
#include <string>

#include "operations/molecule.hpp"
#include "smiles/cx/write.hpp"
#include "smiles/write/writer.hpp"

namespace brevantis::operations {

std::expected<std::string, smiles::SmilesWriteError> Molecule::to_smiles_with_params(
    const smiles::SmilesWriteParams& params) const {
  const smiles::DetachedMoleculeView view{topology(), &properties(), derived_cache().valid_ring_info_a()};
  return smiles::to_smiles_with_params(view, params);
}

std::expected<std::string, smiles::SmilesWriteError> Molecule::to_cx_smiles_with_params(
    const smiles::CxSmilesWriteParams& params) const {
  const smiles::DetachedMoleculeView view{topology(), &properties(), derived_cache().valid_ring_info_a()};
  return smiles::to_cx_smiles_with_params(view, coordinates(), params);
}

}  // namespace brevantis::operations
