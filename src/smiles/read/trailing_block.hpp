#pragma once

// The text after a SMILES (split off at the first space or tab and trimmed):
// a CXSMILES extension block, a molecule name, or both.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "smiles/read/molecule_parts.hpp"
#include "smiles/read/parse_params.hpp"
#include "smiles/smiles_errors.hpp"

namespace brevantis::smiles {

// Applies the trailing text to the parts; returns the name it names, if any.
std::expected<std::optional<std::string>, SmilesError> read_trailing_block(MoleculeParts& parts,
                                                                           std::string_view trailing,
                                                                           const SmilesParseParams& params);

// Seam for the CXSMILES extension reader: parses the block at the start of
// `trailing` (which begins with "|"), lowers it onto the parts, stores
// "_CXSMILES_Data" and returns the name after the block. Until the extension
// reader is wired in, a strict parse refuses every block and a lenient one
// drops it, as for a block that cannot be read.
std::expected<std::optional<std::string>, SmilesError> read_cx_block(MoleculeParts& parts,
                                                                     std::string_view trailing,
                                                                     const SmilesParseParams& params);

}  // namespace brevantis::smiles
