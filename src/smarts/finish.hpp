#pragma once

// Turning the grammar's parser graph into a validated query graph: bonds
// written without a symbol get their order, numbered chirality classes are
// settled, and chirality read in text order is re-expressed in storage order.

#include <expected>

#include "model/query/query_graph.hpp"
#include "smarts/grammar.hpp"
#include "smarts/smarts_errors.hpp"

namespace brevantis::smarts {

// Rows, bonds and adjacency only (the inner query of a recursive SMARTS).
// Each bond carries its CX index and, when written without a symbol, the
// unspecified-order mark as bookkeeping properties, unless `bookkeeping` is
// off: for a query whose clean-up would remove them unread.
std::expected<model::query::QueryGraph, SmartsParseError> assemble_query_graph(SmartsParserGraph graph,
                                                                               bool bookkeeping = true);

// The atoms' fragment starts and ring closures are put on them as
// bookkeeping properties too, unless `atom_bookkeeping` is off.
std::expected<model::query::QueryGraph, SmartsParseError> finish_query_graph(SmartsParserGraph graph,
                                                                             bool bookkeeping = true,
                                                                             bool atom_bookkeeping = true);

}  // namespace brevantis::smarts
