#pragma once

// The line readers of a V2000 connection table: atom lines, bond lines and
// the property block up to "M  END".

#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/mol_read/mol_read_errors.hpp"
#include "formats/mol_read/parsed_block.hpp"
#include "model/substance_group.hpp"

namespace brevantis::formats::mol_read {

// One atom line into `atoms`: the written form in one pass, any other line
// by `read_v2000_atom_fields`.
std::expected<void, MolReadError> read_v2000_atom_line(std::string_view line, size_t line_number, bool strict,
                                                       ParsedMolAtoms& atoms);
// The `count` atom lines from 0-based line `first` on, each as
// `read_v2000_atom_line` reads it; the cursor ends on the last line read, on
// the line that failed, or past the end when lines are missing.
// `any_by_fields` is set when a line is read field by field: lines in the
// written form give their atoms no property.
std::expected<void, MolReadError> read_v2000_atom_lines(std::span<const std::string_view> lines, size_t first,
                                                        size_t count, bool strict, ParsedMolAtoms& atoms,
                                                        MolLineCursor& cursor, bool& any_by_fields);
// The field-by-field reading, which takes every line.
std::expected<void, MolReadError> read_v2000_atom_fields(std::string_view line, size_t line_number, bool strict,
                                                         ParsedMolAtoms& atoms);

// One bond line into `bonds`: the written form in one pass, any other line
// by `read_v2000_bond_fields`.
std::expected<void, MolReadError> read_v2000_bond_line(std::string_view line, size_t line_number, size_t bond_index,
                                                       const ParsedMolAtoms& atoms,
                                                       ParsedMolBonds& bonds, bool& saw_bond_direction);
// The `count` bond lines from 0-based line `first` on, each as
// `read_v2000_bond_line` reads it, the cursor as for the atom lines, the
// ends of the bonds read counted into `ends` (started afresh). Unless
// `atoms_may_ask_care`, the atoms hold no property, so no bond without stereo
// asks whether both its atoms ask for stereo care, and the runs of such
// lines are read in a loop of their own. `any_other` is set when a line is
// read field by field or names a type code other than 1 to 4: bonds read
// without such a line have an order of code 1 to 4 and nothing else, neither a
// direction nor a query.
std::expected<void, MolReadError> read_v2000_bond_lines(std::span<const std::string_view> lines, size_t first,
                                                        size_t count, const ParsedMolAtoms& atoms,
                                                        ParsedMolBonds& bonds, BondEndCounts& ends,
                                                        bool& saw_bond_direction, MolLineCursor& cursor,
                                                        bool atoms_may_ask_care, bool& any_other);
// The field-by-field reading, which takes every line.
std::expected<void, MolReadError> read_v2000_bond_fields(std::string_view line, size_t line_number,
                                                         size_t bond_index, const ParsedMolAtoms& atoms,
                                                         ParsedMolBonds& bonds, bool& saw_bond_direction);

struct PropertyBlockResult {
  // The block ended right after the bonds, so its lines set nothing.
  bool ended_at_once = false;
  bool needs_query_scan = false;
  // Molecule-level text properties, keys in byte order.
  std::map<std::string, std::string> text_properties;
  std::vector<model::SubstanceGroup> substance_groups;
};

// The lines from 0-based line `first` to "M  END"; a block that ends right
// there is answered at once, any other by `read_property_lines`.
std::expected<PropertyBlockResult, MolReadError> parse_property_block(std::span<const std::string_view> lines,
                                                                      size_t first,
                                                                      ParsedMolAtoms& atoms,
                                                                      ParsedMolBonds& bonds, bool strict,
                                                                      MolLineCursor& cursor);
// The line-by-line reading, which takes every block.
std::expected<PropertyBlockResult, MolReadError> read_property_lines(std::span<const std::string_view> lines,
                                                                     size_t first, ParsedMolAtoms& atoms,
                                                                     ParsedMolBonds& bonds, bool strict,
                                                                     MolLineCursor& cursor);

// The predicate family of the query symbols A, AH, Q, QH, X, XH, M and MH.
bool is_query_symbol(std::string_view symbol);
// Labels of generic groups; none of them spells an element symbol, so the
// readers look symbols up as elements first.
std::span<const std::string_view> generic_group_labels();
bool is_generic_group_label(std::string_view symbol);
// An element symbol as written, or with its second letter in capitals ("CL").
std::optional<uint8_t> element_of_symbol(std::string_view symbol);

std::expected<void, MolReadError> set_atom_property(ParsedMolAtomRef atom, std::string_view key, std::string value);

}  // namespace brevantis::formats::mol_read
