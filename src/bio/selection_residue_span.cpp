/*
 * Converts between author and label residue numbers inside one run of residues, and looks up a
 * subchain's entity and the stored NCS operator id. Both conversions first seek a row that holds
 * the asked number and return what it stores. Failing that, they pick a neighbouring row and carry
 * its offset over to the asked number. An empty run is an error, while a number that cannot be
 * worked out is an empty result.
 */
#include "bio/selection_residue_span.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace brevantis::bio {
namespace {

// Stands for "no number" on both sides, so a stored or computed value equal to it is treated as
// absent.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// Goes through unsigned arithmetic because signed overflow is undefined behaviour.
int32_t wrapping_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wrapping_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// base + (to - from) in wrapping 32-bit arithmetic; none where the
// difference or the result is the lowest number, which means "no number".
std::optional<int32_t> shifted(int32_t base, int32_t to, int32_t from) {
  // For a row with base 100 and from 10, asking for 12 gives a difference of 2 and the result 102.
  const int32_t difference = wrapping_sub(to, from);
  if (difference == kMin) return std::nullopt;
  const int32_t result = wrapping_add(base, difference);
  if (result == kMin) return std::nullopt;
  return result;
}

// A row without an author number sorts below every numbered row.
int32_t author_number(const BioResidueRow& row) {
  return row.source.seq_id ? row.source.seq_id->seq_num : kMin;
}
// Clearing bit 0x20 maps 'a' to 'A' and a space to 0, the value of an absent code, so those pairs
// compare equal.
uint8_t folded_code(const std::optional<uint8_t>& code) { return code.value_or(0) & 0xDF; }

// These overloads let the templates below read a run of rows and a run of pointers with the same
// code.
const BioResidueRow& row_at(const BioResidueRow& row) { return row; }
const BioResidueRow& row_at(const BioResidueRow* row) { return *row; }

}  // namespace

template <class Row>
std::expected<std::optional<PdbSeqId>, BioStructureError> label_seq_id_to_auth(std::span<const Row> run,
                                                                               std::optional<int32_t> label) {
  if (run.empty()) return std::unexpected(BioStructureError::EmptyResidueSpan{"label_seq_id_to_auth"});
  // The binary search needs the rows below the label to come first. With no label asked, no row is
  // below, and the search stops at the first row.
  const auto below = [&](const Row& held) {
    const BioResidueRow& row = row_at(held);
    return label && row.source.label_seq_id && *row.source.label_seq_id < *label;
  };
  const size_t found = static_cast<size_t>(std::partition_point(run.begin(), run.end(), below) - run.begin());
  // Two absent labels also compare equal, so asking for no label returns the first row's author id
  // if that row has no label either.
  if (found < run.size() && row_at(run[found]).source.label_seq_id == label)
    return row_at(run[found]).source.seq_id;
  size_t pick = found;
  if (found == run.size()) {
    pick = run.size() - 1;
  } else if (found > 0) {
    const auto& here = row_at(run[found]).source.label_seq_id;
    const auto& before = row_at(run[found - 1]).source.label_seq_id;
    // The distances are taken in 64 bits so that they cannot overflow. A tie goes to the later
    // row: for label 7 between 5 and 9 the row of 9 is used, between 5 and 10 the row of 5.
    if (label && here && before &&
        std::llabs(int64_t{*label} - *before) < std::llabs(int64_t{*here} - *label)) {
      pick = found - 1;
    }
  }
  const BioResidueRow& row = row_at(run[pick]);
  if (!label || !row.source.label_seq_id || !row.source.seq_id || row.source.seq_id->seq_num == kMin) {
    return std::optional<PdbSeqId>{};
  }
  const auto number = shifted(row.source.seq_id->seq_num, *label, *row.source.label_seq_id);
  if (!number) return std::optional<PdbSeqId>{};
  // An extrapolated number belongs to no row, so it carries no insertion code.
  return std::optional<PdbSeqId>{PdbSeqId{*number, std::nullopt}};
}

template <class Row>
std::expected<std::optional<int32_t>, BioStructureError> auth_seq_id_to_label(
    std::span<const Row> run, const std::optional<PdbSeqId>& auth) {
  if (run.empty()) return std::unexpected(BioStructureError::EmptyResidueSpan{"auth_seq_id_to_label"});
  const bool absent = !auth || auth->seq_num == kMin;
  const uint8_t asked_code = auth ? folded_code(auth->ins_code) : 0;
  // A linear scan, so an exact match does not depend on the order of author numbers; among
  // duplicates the first row wins, even if its label is empty.
  for (const Row& held : run) {
    const BioResidueRow& row = row_at(held);
    const auto& seq = row.source.seq_id;
    const bool same_number = absent ? !seq || seq->seq_num == kMin : seq && seq->seq_num == auth->seq_num;
    const uint8_t code = seq ? folded_code(seq->ins_code) : 0;
    if (same_number && code == asked_code) return row.source.label_seq_id;
  }
  // Without an exact match, numbers below the first row use the first and those above the last use
  // the last. In between, the search takes author numbers to ascend and finds the first row not
  // below the asked one. With authors 10 and 14 labelled 1 and 5, asking for 12 picks 14 and gives
  // 5 + (12 - 14) = 3.
  size_t pick = 0;
  if (!absent && auth->seq_num > author_number(row_at(run.back()))) {
    pick = run.size() - 1;
  } else if (!absent && auth->seq_num >= author_number(row_at(run.front()))) {
    const int32_t number = auth->seq_num;
    const uint8_t wanted = auth->ins_code.value_or(' ');
    pick = static_cast<size_t>(
        std::partition_point(run.begin(), run.end(),
                             [&](const Row& r) { return author_number(row_at(r)) < number; }) -
        run.begin());
    // Reading `seq_id` needs no check here: the row's number equals a real number, which a row
    // without an id never has.
    while (pick < run.size() && author_number(row_at(run[pick])) == number &&
           row_at(run[pick]).source.seq_id->ins_code.value_or(' ') != wanted) {
      ++pick;
    }
    // The loop runs off the end when the last rows share the number but not the code.
    if (pick == run.size()) pick = run.size() - 1;
  }
  const BioResidueRow& row = row_at(run[pick]);
  if (absent || !row.source.label_seq_id || !row.source.seq_id || row.source.seq_id->seq_num == kMin) {
    return std::optional<int32_t>{};
  }
  return shifted(*row.source.label_seq_id, auth->seq_num, row.source.seq_id->seq_num);
}

// The template bodies live in this source file, so the row types callers can link against are the
// ones instantiated here.
template std::expected<std::optional<int32_t>, BioStructureError> auth_seq_id_to_label<BioResidueRow>(
    std::span<const BioResidueRow>, const std::optional<PdbSeqId>&);
template std::expected<std::optional<int32_t>, BioStructureError> auth_seq_id_to_label<const BioResidueRow*>(
    std::span<const BioResidueRow* const>, const std::optional<PdbSeqId>&);
template std::expected<std::optional<PdbSeqId>, BioStructureError> label_seq_id_to_auth<BioResidueRow>(
    std::span<const BioResidueRow>, std::optional<int32_t>);
template std::expected<std::optional<PdbSeqId>, BioStructureError> label_seq_id_to_auth<const BioResidueRow*>(
    std::span<const BioResidueRow* const>, std::optional<int32_t>);

std::optional<BioEntityId> entity_of_subchain(std::span<const BioEntityRow> entities,
                                              std::string_view subchain) {
  // Without this, an entity listing an empty name would match.
  if (subchain.empty()) return std::nullopt;
  for (size_t e = 0; e < entities.size(); ++e) {
    const auto& names = entities[e].subchains;
    if (std::find(names.begin(), names.end(), subchain) != names.end()) return static_cast<BioEntityId>(e);
  }
  return std::nullopt;
}

std::optional<std::string> ncs_operator_id(const BioStructureSourceState& state) {
  const auto it = state.info.find("_struct_ncs_oper.id");
  if (it == state.info.end()) return std::nullopt;
  return it->second;
}

}  // namespace brevantis::bio
