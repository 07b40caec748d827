#pragma once
// The V3000 form: CTAB with atom, bond, substance-group and collection
// blocks.

#include <expected>
#include <string>
#include <string_view>

#include "formats/mol_write/mol_write_errors.hpp"
#include "formats/mol_write/mol_write_params.hpp"

namespace brevantis::formats::mol_write {

std::expected<void, MolWriteError> write_v3000_block(std::string& out, const PreparedMolBlock& mol,
                                                     uint64_t precision);

// Adds a token (with its leading space) to the pending line, moving full
// lines to `out` with "-" continuation marks.
void append_v3000_token(std::string_view token, std::string& pending, std::string& out);

std::expected<std::string, MolBlockWriteError> write_v3000_sgroup(size_t number,
                                                                  const model::SubstanceGroup& group,
                                                                  const model::TopologyBlock& topology);

// A keyword value, quoted when it holds a space, a double quote or an
// opening parenthesis (embedded quotes doubled).
void append_v3000_value(std::string& out, std::string_view value);

}  // namespace brevantis::formats::mol_write
