#pragma once

// Reading one MOL block into a `ParsedMolBlock`: header, counts line, the
// V2000 atom, bond and property blocks or the V3000 connection table, the 2D/3D decision and the
// block-level properties. Nothing is perceived or sanitized here.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/mol_read/mol_read_errors.hpp"
#include "formats/mol_read/parsed_block.hpp"
#include "model/stereo_group.hpp"
#include "model/substance_group.hpp"
#include "model/topology.hpp"
#include "scratch/run_room.hpp"

namespace brevantis::formats::mol_read {

// The pieces between line feeds; a trailing line feed gives a last empty line.
std::vector<std::string_view> collect_lines(std::string_view text);
// The same into `lines` (a list of string views), cleared first. The pieces
// are cut between the pointers the line feeds found give, so that no piece
// is checked against the text's length again.
template <class Lines>
void collect_lines_into(std::string_view text, Lines& lines) {
  lines.clear();
  const char* start = text.data();
  const char* const end = start + text.size();
  while (start != end) {
    const auto* lf = static_cast<const char*>(std::memchr(start, '\n', static_cast<size_t>(end - start)));
    if (lf == nullptr) break;
    lines.push_back(std::string_view(start, static_cast<size_t>(lf - start)));
    start = lf + 1;
  }
  lines.push_back(std::string_view(start, static_cast<size_t>(end - start)));
}

// 3D when some |z| > 0.001, or when the info line says "3D" at columns 21-22
// and no wedge, hash or either-double mark was seen.
bool detect_3d(std::string_view info_line, std::span<const double> z, bool saw_bond_direction);

// What the header and counts lines say about the whole block.
struct MolBlockHeader {
  std::string_view name;
  std::string_view info;
  std::string_view comments;
  uint32_t chiral_flag = 0;
  bool needs_query_scan = false;
};

// The topology of a block's rows, as `TopologyBlock::from_parts` gives it
// for the same lists. Where `atom_value_rows` holds, the reader guarantees that
// its atom rows hold their ids by position and no template attachment order
// (V2000 atom lines give none), which is all the atom check looks at: a
// block without groups whose bonds pass takes its rows unchecked. Bonds
// whose ends `counted` guarantees (the V2000 bond lines give no stereo
// atoms nor cis/trans marks) pass without another walk over them.
std::expected<model::TopologyBlock, model::TopologyError> topology_of_read_rows(
    std::vector<model::Atom> atoms, std::vector<model::Bond> bonds,
    std::vector<model::SubstanceGroup> substance_groups, std::vector<model::StereoGroup> stereo_groups,
    bool atom_value_rows, const BondEndCounts* counted = nullptr);

// The parsed block of a connection table read by either version, into
// `block` (a blank one): its conformer, block-level properties and topology.
// A block with query atoms or bonds also carries their queries (the query
// form); one with a query feature that has no predicate yet is refused with
// `QueryRecord`. The atoms' rows, queries and flat coordinates and the bonds
// are moved out, and the groups once the topology takes them;
// `atom_value_rows` and `counted` as for `topology_of_read_rows`. On failure
// `block` holds what was set before it.
std::expected<void, MolReadError> assemble_mol_block(const MolBlockHeader& header, ParsedMolAtoms& atoms,
                                                     ParsedMolBonds& bonds,
                                                     std::vector<model::SubstanceGroup>&& substance_groups,
                                                     std::vector<model::StereoGroup>&& stereo_groups,
                                                     const std::map<std::string, std::string>& text_properties,
                                                     bool saw_bond_direction, bool atom_value_rows,
                                                     const BondEndCounts* counted, ParsedMolBlock& block);

// The lines of a text as `collect_lines` splits it, in room held in place:
// those of a block of up to about ninety atoms take no heap allocation. The
// list takes its room once, sized from the text's length.
class BlockLines {
 public:
  explicit BlockLines(std::string_view text);
  BlockLines(const BlockLines&) = delete;
  BlockLines& operator=(const BlockLines&) = delete;

  std::span<const std::string_view> lines() const { return lines_; }

 private:
  // 512 lines' worth.
  static constexpr size_t kRoomBytes = 512 * sizeof(std::string_view);
  scratch::RunRoom<kRoomBytes> room_;
  std::pmr::vector<std::string_view> lines_;
};

std::expected<ParsedMolBlock, MolReadError> parse_mol_block(std::string_view text, bool strict,
                                                            bool& saw_bond_direction, MolLineCursor& cursor);
// The same block already split as `collect_lines` splits it (readers that
// find the line feeds on their own way through the text).
std::expected<ParsedMolBlock, MolReadError> parse_mol_lines(std::span<const std::string_view> lines, bool strict,
                                                            bool& saw_bond_direction, MolLineCursor& cursor);
// The same into `block`, a blank one, for a reader that keeps the block where
// its record lies (a block is not cheap to move). On failure `block` holds
// what was read before it, for the caller to drop.
std::expected<void, MolReadError> parse_mol_lines_into(std::span<const std::string_view> lines, bool strict,
                                                       bool& saw_bond_direction, MolLineCursor& cursor,
                                                       ParsedMolBlock& block);

}  // namespace brevantis::formats::mol_read
