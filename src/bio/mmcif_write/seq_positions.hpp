#pragma once

// Converting sequence positions between author numbering and label
// numbering over a run of residues, extrapolating from the nearest residue
// that carries both when no residue has the position.

#include <expected>
#include <optional>
#include <span>

#include "bio/hierarchy.hpp"

namespace brevantis::bio::mmcif_write {

std::expected<std::optional<int32_t>, BioStructureError> auth_seq_id_to_label(
    std::span<const BioResidueRow* const> run, const std::optional<PdbSeqId>& position);
// The extrapolated position has no insertion code.
std::expected<std::optional<PdbSeqId>, BioStructureError> label_seq_id_to_auth(
    std::span<const BioResidueRow* const> run, std::optional<int32_t> label);

}  // namespace brevantis::bio::mmcif_write
