#pragma once

// The best fragment as the caller sees it: a query graph whose predicates
// accept what the fragment matched in the targets, and its SMARTS text.

#include <expected>
#include <span>
#include <string>
#include <utility>

#include "mcs/mcs_errors.hpp"
#include "mcs/params.hpp"
#include "mcs/seed.hpp"
#include "mcs/tables.hpp"
#include "model/query/query_graph.hpp"

namespace brevantis::mcs {

std::expected<std::pair<model::query::QueryGraph, std::string>, McsError> build_result_query(
    const McsFragment& fragment, const McsInputView& query, std::span<const McsInputView> targets,
    std::span<const McsMatchTables> tables, const McsParameters& params);

}  // namespace brevantis::mcs
