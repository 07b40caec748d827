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
std::expected<model::query::QueryGraph, SmartsParseError> assemble_query_graph(SmartsParserGraph graph);

std::expected<model::query::QueryGraph, SmartsParseError> finish_query_graph(SmartsParserGraph graph);

}  // namespace brevantis::smarts
