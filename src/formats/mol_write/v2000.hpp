#pragma once
// The V2000 form: counts line, atom and bond blocks, property lines.

#include <cstdint>
#include <expected>
#include <string>

#include "formats/mol_write/mol_write_errors.hpp"
#include "formats/mol_write/mol_write_params.hpp"

namespace brevantis::formats::mol_write {

// Appends the whole block (header to "M  END") to `out`.
std::expected<void, MolWriteError> write_v2000_block(std::string& out, const PreparedMolBlock& mol);

// The numbers of an atom line after its symbol.
struct AtomTailFields {
  int32_t parity = 0;
  int32_t valence = 0;
  int32_t reaction_role = 0;
  int32_t reaction_component = 0;
  uint32_t atom_map = 0;
};

// The atom line from the mass difference on, line feed included, written
// at `p` (room for 96 bytes); returns its end. A reaction field or map
// number wider than its columns fails.
std::expected<char*, MolWriteError> put_atom_tail(char* p, const AtomTailFields& fields);
// The same where every field is a single digit and all but parity and
// valence are 0: one copy of the fixed text with two digits set.
char* put_plain_tail(char* p, int32_t parity, int32_t valence);

// "M  XXX" lines of (index, value) pairs, eight to a line.
std::expected<void, MolWriteError> write_count_value_lines(std::string& out, std::string_view tag,
                                                           std::span<const std::pair<size_t, int64_t>> pairs);

// The substance groups as V2000 property lines.
std::expected<std::string, MolBlockWriteError> write_v2000_sgroup_lines(const model::TopologyBlock& topology);

}  // namespace brevantis::formats::mol_write
