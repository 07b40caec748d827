/*
 * Maps a position from one numbering to the other in a single pass over the run, which returns on
 * an exact match and otherwise remembers the nearest usable residue. An empty run is an error,
 * while an unset position or a run without a usable residue gives no value.
 */
#include "bio/mmcif_write/seq_positions.hpp"

#include <cstdint>
#include <cstdlib>

#include "bio/mmcif_write/values.hpp"

namespace brevantis::bio::mmcif_write {
namespace {

// Makes insertion codes comparable: absent, space and zero all become 0, and lower case becomes
// upper case, so 'b' (98) turns into 'B' (66).
uint8_t fold_code(std::optional<uint8_t> code) {
  if (!code || *code == ' ' || *code == 0) return 0;
  return *code >= 'a' && *code <= 'z' ? static_cast<uint8_t>(*code - 32) : *code;
}

}  // namespace

std::expected<std::optional<int32_t>, BioStructureError> auth_seq_id_to_label(
    std::span<const BioResidueRow* const> run, const std::optional<PdbSeqId>& position) {
  if (run.empty()) return std::unexpected(BioStructureError::EmptyResidueSpan{"auth_seq_id_to_label"});
  if (!position) return std::nullopt;
  const BioResidueRow* nearest = nullptr;
  int64_t best = 0;
  for (const BioResidueRow* r : run) {
    const auto number = author_seq_num(*r);
    if (!number) continue;
    if (*number == position->seq_num && fold_code(insertion_code(*r)) == fold_code(position->ins_code)) {
      // An exact match ends the search even if the residue has no label number; the result is then
      // empty and nothing is extrapolated.
      return r->source.label_seq_id;
    }
    if (!r->source.label_seq_id) continue;
    const int64_t distance = std::llabs(int64_t{*number} - position->seq_num);
    // The strict comparison keeps the earlier residue when two are equally near.
    if (nearest == nullptr || distance < best) {
      nearest = r;
      best = distance;
    }
  }
  if (nearest == nullptr) return std::nullopt;
  // Carries the offset over in 64 bits: if the nearest residue has author number 103 and label 10,
  // position 105 gives 10 + 105 - 103 = 12.
  const int64_t label =
      int64_t{*nearest->source.label_seq_id} + position->seq_num - *author_seq_num(*nearest);
  // A result that doesn't fit in 32 bits counts as no position instead of wrapping around.
  if (label < INT32_MIN || label > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(label);
}

std::expected<std::optional<PdbSeqId>, BioStructureError> label_seq_id_to_auth(
    std::span<const BioResidueRow* const> run, std::optional<int32_t> label) {
  if (run.empty()) return std::unexpected(BioStructureError::EmptyResidueSpan{"label_seq_id_to_auth"});
  if (!label) return std::nullopt;
  const BioResidueRow* nearest = nullptr;
  int64_t best = 0;
  for (const BioResidueRow* r : run) {
    const auto own = r->source.label_seq_id;
    const auto number = author_seq_num(*r);
    // Unlike the other direction, a residue must carry both numbers even for an exact match, since
    // the author number is the answer.
    if (!own || !number) continue;
    if (*own == *label) return PdbSeqId{*number, insertion_code(*r)};
    const int64_t distance = std::llabs(int64_t{*own} - *label);
    if (nearest == nullptr || distance < best) {
      nearest = r;
      best = distance;
    }
  }
  if (nearest == nullptr) return std::nullopt;
  const int64_t number = int64_t{*author_seq_num(*nearest)} + *label - *nearest->source.label_seq_id;
  if (number < INT32_MIN || number > INT32_MAX) return std::nullopt;
  return PdbSeqId{static_cast<int32_t>(number), std::nullopt};
}

}  // namespace brevantis::bio::mmcif_write
