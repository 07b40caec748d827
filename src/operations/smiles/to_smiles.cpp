/*
 * Writes a Molecule as SMILES or CX SMILES, whole, as a fragment or in random form, by wrapping
 * its blocks in a view and calling the matching writer. Ring information and valences come from
 * the derived cache through its valid_ accessors, and nothing is perceived here. The methods are
 * const and differ mainly in what they pass beside the view.
 */
#include <string>
#include <vector>

#include "operations/molecule.hpp"
#include "smiles/cx/write.hpp"
#include "smiles/write/fragment_writer.hpp"
#include "smiles/write/writer.hpp"

namespace brevantis::operations {

std::expected<std::string, smiles::SmilesWriteError> Molecule::to_smiles_with_params(
    const smiles::SmilesWriteParams& params) const {
  // The valence cache travels inside the view here; the fragment methods leave it out of the view
  // and pass it as a separate argument.
  const smiles::DetachedMoleculeView view{topology(), &properties(), derived_cache().valid_ring_info_a(),
                                          derived_cache().valid_valence_cache()};
  return smiles::to_smiles_with_params(view, params);
}

std::expected<std::string, smiles::SmilesWriteError> Molecule::to_cx_smiles_with_params(
    const smiles::CxSmilesWriteParams& params) const {
  // Coordinates are not part of the view, so the CX writers take them as an argument of their own.
  const smiles::DetachedMoleculeView view{topology(), &properties(), derived_cache().valid_ring_info_a()};
  return smiles::to_cx_smiles_with_params(view, coordinates(), params);
}

std::expected<smiles::FragmentSmilesOutput, smiles::SmilesWriteError>
Molecule::to_fragment_smiles_with_params(const smiles::FragmentSmilesWriteParams& params) const {
  const smiles::DetachedMoleculeView view{topology(), &properties(), derived_cache().valid_ring_info_a()};
  auto written = smiles::write_fragment_smiles(view, derived_cache().valid_valence_cache(), params);
  // The fragment writer has its own error type, wrapped here so that all the methods fail with
  // SmilesWriteError.
  if (!written) return std::unexpected(smiles::SmilesWriteError::Fragment{std::move(written).error()});
  return std::move(*written);
}

std::expected<std::string, smiles::SmilesWriteError> Molecule::to_fragment_cx_smiles_with_params(
    const smiles::FragmentCxSmilesWriteParams& params) const {
  const smiles::DetachedMoleculeView view{topology(), &properties(), derived_cache().valid_ring_info_a()};
  auto written =
      smiles::write_fragment_cx_smiles(view, coordinates(), derived_cache().valid_valence_cache(), params);
  if (!written) return std::unexpected(smiles::SmilesWriteError::Fragment{std::move(written).error()});
  return std::move(*written);
}

std::expected<std::vector<std::string>, smiles::SmilesWriteError> Molecule::to_random_smiles_with_params(
    uint32_t count, uint32_t seed, const smiles::RandomSmilesWriteParams& params) const {
  // No valences are handed over on this path, and count and seed reach the writer unchecked.
  const smiles::DetachedMoleculeView view{topology(), &properties(), derived_cache().valid_ring_info_a()};
  return smiles::to_random_smiles_with_params(view, count, seed, params);
}

}  // namespace brevantis::operations
