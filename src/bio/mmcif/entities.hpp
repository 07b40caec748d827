#pragma once

// The entities of an mmCIF coordinate block: kinds, full sequences,
// database references and subchains.

#include <expected>
#include <vector>

#include "bio/cif/document.hpp"
#include "bio/mmcif/mmcif_errors.hpp"
#include "bio/mmcif/staging.hpp"

namespace brevantis::bio::mmcif {

// Without `_struct_asym` the subchains come from the first staged model.
std::expected<std::vector<MmcifStagedEntity>, SiftsReadError> read_entities(
    const cif::Block& block, const std::vector<MmcifStagedModel>& models);

}  // namespace brevantis::bio::mmcif
