#pragma once

// The V3000 connection table: atom lines, bond lines, collection blocks and
// the block reader that frames them between BEGIN CTAB and "M  END".

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "formats/mol_read/mol_read_errors.hpp"
#include "formats/mol_read/number_index.hpp"
#include "formats/mol_read/parsed_block.hpp"
#include "model/stereo_group.hpp"
#include "model/substance_group.hpp"

namespace brevantis::formats::mol_read {

// Fills the blank `atom` as the type token (element, atom list, R-group,
// pseudo atom, generic group) describes it, with its labels set.
std::expected<void, MolReadError> parse_v3000_atom_type(std::string_view token, size_t line_number,
                                                        bool strict, ParsedMolAtomRef atom);

// The atom-atom map token: leading digits with an optional sign, cut to 32 bits.
int32_t parse_v3000_atom_map(std::string_view token);

// Applies the KEY=VALUE tokens of an atom line; true when a ring-bond count
// is left for finalization to count as drawn.
std::expected<bool, MolReadError> parse_v3000_atom_keywords(ParsedMolAtomRef atom,
                                                            std::span<const std::string_view> tokens,
                                                            size_t atom_position, size_t line_number, bool strict);

// The bond block from its BEGIN BOND line through END BOND.
struct V3000BondBlock {
  std::span<const std::string_view> lines;
  size_t& index;
  MolLineCursor& cursor;
  const NumberIndex& atom_bookmarks;
  const ParsedMolAtoms& atoms;
};
std::expected<void, MolReadError> read_v3000_bonds(V3000BondBlock block, uint32_t bond_count,
                                                   ParsedMolBonds& bonds, NumberIndex& bond_bookmarks,
                                                   bool& saw_wedge);

// The stereo groups of one collection block, whose BEGIN line is read.
std::expected<std::vector<model::StereoGroup>, MolReadError> read_v3000_collection(
    std::span<const std::string_view> lines, size_t& index, MolLineCursor& cursor, size_t atom_count, bool strict);

// What the substance-group block reads of the connection table before it.
struct V3000SGroupBlock {
  const NumberIndex& atom_bookmarks;
  const NumberIndex& bond_bookmarks;
  const ParsedMolBonds& bonds;
};
// The groups of the block whose BEGIN SGROUP line is read, in ascending group
// number, through its END SGROUP line; `expected` is the declared count.
std::expected<std::vector<model::SubstanceGroup>, MolReadError> read_v3000_sgroup_block(
    const V3000SGroupBlock& block, std::span<const std::string_view> lines, size_t& index, MolLineCursor& cursor,
    uint64_t expected, bool strict);

// The block's lines as `collect_lines` splits them, into `block` (a blank
// one; on failure it holds what was read before it).
std::expected<void, MolReadError> parse_v3000_block(std::span<const std::string_view> lines, bool strict,
                                                    bool& saw_bond_direction, MolLineCursor& cursor,
                                                    ParsedMolBlock& block);

}  // namespace brevantis::formats::mol_read
