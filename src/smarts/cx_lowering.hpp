#pragma once

// Applying the extension block after a SMARTS text to the parsed query: the
// records a molecule can hold go through the molecule lowering on the
// query's rows; atom-class labels and the unsaturation, ring-bond and
// substitution counts become atom predicates.

#include <cstddef>
#include <expected>
#include <string_view>

#include "model/query/atom_predicate.hpp"
#include "model/query/query_graph.hpp"
#include "smarts/smarts_errors.hpp"

namespace brevantis::smarts {

// Reads the block at the start of `text` (which begins with "|") and applies
// its records in order. Returns the length of the block. On failure the
// query keeps what the records before the failing one changed.
std::expected<size_t, SmartsParseError> apply_cx_extensions(model::query::QueryGraph& graph, std::string_view text);

// Metals and hydrogen: the elements outside the non-metal list, which holds
// the dummy element and not hydrogen.
model::query::AtomQuery make_m_h_atom_query();
// Halogens and hydrogen.
model::query::AtomQuery make_x_h_atom_query();

}  // namespace brevantis::smarts
