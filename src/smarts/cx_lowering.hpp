#pragma once

// Applying the extension block after a SMARTS text to the parsed query: the
// records a molecule can hold go through the molecule lowering on the
// query's rows; atom-class labels and the unsaturation, ring-bond and
// substitution counts become atom predicates.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "model/query/atom_predicate.hpp"
#include "model/query/query_graph.hpp"
#include "smarts/smarts_errors.hpp"
#include "smiles/cx/records.hpp"

namespace brevantis::smarts {

// What reading an extension block came to: how far the reader got (the
// block's length including both bars when it was read whole) and the
// failure, if any.
struct CxBlockOutcome {
  size_t consumed = 0;
  std::optional<SmartsParseError> failure;
};

// Reads the block at the start of `text` (which begins with "|") and applies
// its records in order. On failure the query keeps what the records before
// the failing one changed. A field the reader does not know is passed
// over, as it is when a molecule's block is read.
CxBlockOutcome apply_cx_extensions(model::query::QueryGraph& graph, std::string_view text);

// Applies a record list to the query in one pass, in list order; the first
// failure ends it. Indices are the query's own; out-of-range ones are
// passed over.
std::expected<void, QueryCompileError> lower_cx_records(model::query::QueryGraph& graph,
                                                        std::span<const smiles::cx::CxRecord> records);

// Metals and hydrogen: the elements outside the non-metal list, which holds
// the dummy element and not hydrogen.
model::query::AtomQuery make_m_h_atom_query();
// Halogens and hydrogen.
model::query::AtomQuery make_x_h_atom_query();

}  // namespace brevantis::smarts
