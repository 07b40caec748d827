#pragma once

// Row services that writers of label-numbered formats need: author and
// label residue numbers converted inside a run of residues (exact where a
// row holds the number, extrapolated from the nearest row otherwise), the
// entity that owns a subchain and the stored NCS operator identifier.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bio/hierarchy.hpp"

namespace brevantis::bio {

// `run` is one chain's residues in label order, held as rows or as
// pointers to rows (`Row` is BioResidueRow or const BioResidueRow*).
template <class Row>
std::expected<std::optional<int32_t>, BioStructureError> auth_seq_id_to_label(
    std::span<const Row> run, const std::optional<PdbSeqId>& auth);
template <class Row>
std::expected<std::optional<PdbSeqId>, BioStructureError> label_seq_id_to_auth(std::span<const Row> run,
                                                                               std::optional<int32_t> label);

inline std::expected<std::optional<int32_t>, BioStructureError> auth_seq_id_to_label(
    std::span<const BioResidueRow> run, const std::optional<PdbSeqId>& auth) {
  return auth_seq_id_to_label<BioResidueRow>(run, auth);
}
inline std::expected<std::optional<PdbSeqId>, BioStructureError> label_seq_id_to_auth(
    std::span<const BioResidueRow> run, std::optional<int32_t> label) {
  return label_seq_id_to_auth<BioResidueRow>(run, label);
}

// The first entity listing the subchain; none for the empty text.
std::optional<BioEntityId> entity_of_subchain(std::span<const BioEntityRow> entities,
                                              std::string_view subchain);

std::optional<std::string> ncs_operator_id(const BioStructureSourceState& state);

}  // namespace brevantis::bio
