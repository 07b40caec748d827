#pragma once

// A reaction text carries one extension block for all its templates, its
// atom and bond indices counted over the reactants, agents and products in
// text order. Each template takes the records of its own atoms and bonds,
// renumbered to its own indices.

#include <cstdint>
#include <expected>
#include <span>

#include "model/query/query_graph.hpp"
#include "smarts/smarts_errors.hpp"
#include "smiles/cx/records.hpp"

namespace brevantis::smarts {

// Lowers the reaction-wide `records` onto one template whose first atom and
// bond have the reaction-wide indices `atom_offset` and `bond_offset`.
// Entries outside the template's windows are dropped; the caller's records
// are not changed.
std::expected<void, QueryCompileError> lower_template_cx_records(
    model::query::QueryGraph& graph, std::span<const smiles::cx::CxRecord> records, uint64_t atom_offset,
    uint64_t bond_offset);

// Keeps a position-variation row whose attachment atom lies in the window of
// `atom_count` atoms from `atom_offset`, renumbered, with only its members
// inside the window; false when the row leaves the template.
bool shift_variable_attachment_row(uint64_t atom_offset, uint64_t atom_count,
                                   smiles::cx::AttachmentItem& row);

}  // namespace brevantis::smarts
