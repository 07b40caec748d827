#pragma once

// Attachment points a fragment marks on its atoms ("molAttachPoint"), made
// explicit on request: one dummy atom per point, bonded to its atom. The
// dummies match anything, so a record that gains one becomes a query.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "formats/mol_finalize/finalize.hpp"
#include "formats/mol_read/mol_read_errors.hpp"
#include "model/atom.hpp"

namespace brevantis::formats::mol_finalize {

// Each atom's mark, read as a signed 32-bit number; none without one.
std::expected<std::vector<std::optional<int32_t>>, mol_read::MolPostError> collect_attachment_values(
    std::span<const model::Atom> atoms);

// A value that names no point (not 1, 2 or -1) is reported on standard
// error and its atom keeps the mark.
std::expected<mol_read::ParsedSdfRecord, mol_read::MolPostError> expand_attachment_points(mol_read::ParsedSdfRecord record);

}  // namespace brevantis::formats::mol_finalize
