#pragma once

// The SIFTS residue mapping and the restoration of placeholder component
// names ("~..." ids of `_chem_comp`) to their three-letter codes.

#include <expected>
#include <string>
#include <vector>

#include "bio/cif/document.hpp"
#include "bio/mmcif/mmcif_errors.hpp"
#include "bio/mmcif/staging.hpp"
#include "bio/mmcif/state.hpp"

namespace brevantis::bio::mmcif {

std::expected<void, EntityReadError> read_sifts_xref(const cif::Block& block,
                                                     std::vector<MmcifStagedEntity>& entities,
                                                     std::vector<MmcifStagedModel>& models);

struct MmcifPlaceholderCode {
  std::string three_letter_code, id;
};

std::expected<std::vector<MmcifPlaceholderCode>, CifReadError> read_chem_comp_codes(const cif::Block& block);
// Every stored residue name equal to a placeholder id becomes its code:
// annotations, entity sequences and staged residues.
std::expected<void, SequenceReadError> restore_entity_sequences(const std::vector<MmcifPlaceholderCode>& codes,
                                                                MmcifReadState& state);

}  // namespace brevantis::bio::mmcif
