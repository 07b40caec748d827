#pragma once

// The agent part of a reaction text is read as one query and becomes one
// agent template per connected component.

#include <expected>
#include <vector>

#include "model/query/query_graph.hpp"
#include "smarts/smarts_errors.hpp"

namespace brevantis::smarts {

// One stand-alone query per component, in the order of each component's
// lowest atom, with atoms and bonds renumbered from 0. The atom and bond
// counts add up to the source's. A connected query comes back as one deep
// copy; a query without atoms gives none.
std::expected<std::vector<model::query::QueryGraph>, SmartsParseError> split_agent_fragments(
    const model::query::QueryGraph& graph);

}  // namespace brevantis::smarts
