#pragma once
// The V2000 form: counts line, atom and bond blocks, property lines.

#include <expected>
#include <string>

#include "formats/mol_write/mol_write_errors.hpp"
#include "formats/mol_write/mol_write_params.hpp"

namespace brevantis::formats::mol_write {

// Appends the whole block (header to "M  END") to `out`.
std::expected<void, MolWriteError> write_v2000_block(std::string& out, const PreparedMolBlock& mol);

// "M  XXX" lines of (index, value) pairs, eight to a line.
std::expected<void, MolWriteError> write_count_value_lines(std::string& out, std::string_view tag,
                                                           std::span<const std::pair<size_t, int64_t>> pairs);

// The substance groups as V2000 property lines.
std::expected<std::string, MolBlockWriteError> write_v2000_sgroup_lines(const model::TopologyBlock& topology);

}  // namespace brevantis::formats::mol_write
