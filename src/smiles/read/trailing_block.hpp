#pragma once

// The text after a SMILES (split off at the first space or tab and trimmed):
// a CXSMILES extension block, a molecule name, or both.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "smiles/cx/records.hpp"
#include "smiles/read/molecule_parts.hpp"
#include "smiles/read/parse_params.hpp"
#include "smiles/smiles_errors.hpp"

namespace brevantis::smiles {

// Applies the trailing text to the parts; returns the name it names, if any.
std::expected<std::optional<std::string>, SmilesError> read_trailing_block(MoleculeParts& parts,
                                                                           std::string_view trailing,
                                                                           const SmilesParseParams& params);

// Parses the block at the start of `trailing` (which begins with "|"),
// lowers it onto the parts, stores "_CXSMILES_Data" and returns the name
// after the block. A block whose stereo groups repeat an atom is lowered
// record by record up to its failure; any other block is lowered whole.
std::expected<std::optional<std::string>, SmilesError> read_cx_block(MoleculeParts& parts,
                                                                     std::string_view trailing,
                                                                     const SmilesParseParams& params);

// True when a stereo group lists an atom twice, within one record or across
// two records of the same kind and number.
bool cx_needs_checkpoint_lowering(const cx::CxExtensions& extensions, size_t atom_count);

}  // namespace brevantis::smiles
