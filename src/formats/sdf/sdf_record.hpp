#pragma once

// One SDF record from text: its MOL block, read and finalized, then its data
// items up to "$$$$".

#include <expected>
#include <optional>
#include <string_view>

#include "formats/mol_read/parsed_record.hpp"
#include "formats/mol_read/mol_read_errors.hpp"
#include "formats/mol_read/read_params.hpp"

namespace brevantis::formats::sdf {

using mol_read::SdfReadParams;

std::expected<mol_read::ParsedSdfRecord, mol_read::MolReadError> parse_sdf_record(std::string_view text,
                                                                                  const SdfReadParams& params);
// The same, the record built in `out` where the caller keeps it (a record
// is not cheap to move); `out` is left empty on failure.
std::expected<void, mol_read::MolReadError> parse_sdf_record_into(std::string_view text, const SdfReadParams& params,
                                                                 std::optional<mol_read::ParsedSdfRecord>& out);

// A MOL block alone, read and finalized with `params`.
std::expected<mol_read::ParsedSdfRecord, mol_read::MolReadError> parse_mol_text(std::string_view text,
                                                                                const SdfReadParams& params);

}  // namespace brevantis::formats::sdf
