#pragma once

// The reflection, software, NCS, fractional-transform and ORIGX categories
// of an mmCIF coordinate block.

#include <expected>
#include <vector>

#include "bio/cif/document.hpp"
#include "bio/hierarchy.hpp"
#include "bio/mmcif/mmcif_errors.hpp"

namespace brevantis::bio::mmcif {

// Row r of `_reflns.` completes experiment r.
std::expected<void, CifReadError> read_reflections(const cif::Block& block,
                                                   std::vector<BioExperimentInfo>& experiments);
std::expected<void, CifReadError> read_software(const cif::Block& block, BioMetadata& metadata);
// The identity row only notes its id in `info`.
std::expected<std::vector<BioNcsOperator>, MmcifBioError> read_ncs_operators(const cif::Block& block,
                                                                            BioStructureSourceState& source);
std::expected<void, MmcifBioError> read_fractional_transform(const cif::Block& block, BioCrystalInfo& crystal);
std::expected<void, MmcifBioError> read_origx(const cif::Block& block, BioStructureSourceState& source);

}  // namespace brevantis::bio::mmcif
