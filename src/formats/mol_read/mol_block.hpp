#pragma once

// Reading one MOL block into a `ParsedMolBlock`: header, counts line, the
// V2000 atom, bond and property blocks, the 2D/3D decision and the
// block-level properties. Nothing is perceived or sanitized here.

#include <span>
#include <string_view>
#include <vector>

#include "formats/mol_read/mol_read_errors.hpp"
#include "formats/mol_read/parsed_block.hpp"

namespace brevantis::formats::mol_read {

// The pieces between line feeds; a trailing line feed gives a last empty line.
std::vector<std::string_view> collect_lines(std::string_view text);

// 3D when some |z| > 0.001, or when the info line says "3D" at columns 21-22
// and no wedge, hash or either-double mark was seen.
bool detect_3d(std::string_view info_line, std::span<const double> z_values, bool saw_bond_direction);

std::expected<ParsedMolBlock, MolReadError> parse_mol_block(std::string_view text, bool strict,
                                                            bool& saw_bond_direction, MolLineCursor& cursor);

}  // namespace brevantis::formats::mol_read
