#pragma once

// The header categories of an mmCIF coordinate block: the cell and space
// group, header items and authors, refinements with their TLS groups, and
// experiments with their crystals and diffraction records.

#include <expected>
#include <string_view>

#include "bio/cif/document.hpp"
#include "bio/hierarchy.hpp"
#include "bio/mmcif/mmcif_errors.hpp"

namespace brevantis::bio::mmcif {

// `_cell.` edges and angles and `_symmetry.space_group_name_H-M`.
std::expected<void, MmcifBioError> read_crystal_cell(const cif::Block& block, BioCrystalInfo& crystal);
// Every non-null value of the tag, unquoted and joined by "; ", into
// `info` under the tag as given.
void copy_info_item(const cif::Block& block, BioStructureSourceState& source, std::string_view tag);
// The header items of `info`, in their fixed order.
void read_header_items(const cif::Block& block, BioStructureSourceState& source);
void read_authors(const cif::Block& block, BioMetadata& metadata);
// `_refine.` rows and, without a refinement resolution, the EM resolution.
std::expected<void, CifReadError> read_refinement(const cif::Block& block, BioMetadata& metadata,
                                                  BioStructureSourceState& source);
// `_pdbx_refine_tls.` and `_pdbx_refine_tls_group.`; nothing without refinements.
std::expected<void, MmcifSelectionError> read_tls(const cif::Block& block, BioMetadata& metadata);
// `_exptl.`, `_exptl_crystal.`, `_diffrn.` and the diffraction details.
std::expected<void, CifReadError> read_experiments(const cif::Block& block, BioMetadata& metadata);

}  // namespace brevantis::bio::mmcif
