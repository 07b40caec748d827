#pragma once

// The substance-group lines of a V2000 property block ("M  STY" ... "M  SBT")
// and the closing step that turns what they gathered into the block's groups.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/mol_read/mol_read_errors.hpp"
#include "formats/mol_read/parsed_block.hpp"
#include "model/substance_group.hpp"

namespace brevantis::formats::mol_read {

// An attachment point of a short "M  SAP" entry (lenient reading), whose
// leaving atom is found when the groups are closed; it has no label.
struct PendingAttachPoint {
  AtomId atom;
  uint32_t group = 0;
  std::string label;
};

// What the substance-group lines of one block gather, keyed by the group
// numbers of the file.
struct SGroupReadState {
  std::map<uint32_t, model::SubstanceGroup> groups;
  std::set<uint32_t> invalid;
  std::vector<PendingAttachPoint> pending_attach_points;
  std::map<uint32_t, uint32_t> parent_links;
  std::string data_text;
  uint32_t scd_count = 0;
  uint32_t data_group = 0;
  bool strict = true;
};

bool is_substance_group_prefix(std::string_view prefix);

std::expected<void, MolReadError> parse_v2000_sgroup_line(SGroupReadState& state, std::string_view line,
                                                          size_t line_number, size_t atom_count,
                                                          std::span<const model::Bond> bonds);

// The groups in ascending number with ids and parents settled.
std::expected<std::vector<model::SubstanceGroup>, MolReadError> close_substance_groups(
    SGroupReadState state, std::span<const model::Bond> bonds);

}  // namespace brevantis::formats::mol_read
