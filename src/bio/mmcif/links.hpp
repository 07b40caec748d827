#pragma once

// Connections, cis-peptides and modified residues of an mmCIF coordinate
// block, in row order.

#include <expected>
#include <vector>

#include "bio/cif/document.hpp"
#include "bio/hierarchy.hpp"
#include "bio/mmcif/mmcif_errors.hpp"
#include "bio/mmcif/staging.hpp"

namespace brevantis::bio::mmcif {

// Partners named by label identifiers are found in the first staged model.
std::expected<std::vector<BioConnection>, MmcifStructureError> read_struct_conn(
    const cif::Block& block, const std::vector<MmcifStagedModel>& models);
std::expected<std::vector<BioCisPep>, MmcifCisPeptideError> read_struct_mon_prot_cis(const cif::Block& block);
std::expected<std::vector<BioModRes>, MmcifAddressError> read_pdbx_struct_mod_residue(const cif::Block& block);

}  // namespace brevantis::bio::mmcif
