#pragma once

// Substructure search on a molecule: the matcher gets the molecule's cached
// ring information and valences when they are valid, and computes them
// (leniently) when they are not. The molecule is never changed.

#include <expected>
#include <vector>

#include "model/query/query_graph.hpp"
#include "operations/molecule.hpp"
#include "search/compiled_query.hpp"
#include "search/kept_query.hpp"
#include "search/match_types.hpp"
#include "search/search_errors.hpp"

namespace brevantis::operations {

// `kept`, when given, is the query's compiled form, searched in its place
// wherever that finds the same.
std::expected<std::vector<search::MatchResult>, search::SubstructMatchError> substruct_matches_with_params(
    const Molecule& target, const model::query::QueryGraph& query, const search::SubstructMatchParams& params,
    const search::KeptQuery* kept = nullptr);

// The number of matches alone, as the search above would find them: a
// caller asking only whether there is one builds no match list.
std::expected<uint64_t, search::SubstructMatchError> substruct_match_count_with_params(
    const Molecule& target, const model::query::QueryGraph& query, const search::SubstructMatchParams& params,
    const search::KeptQuery* kept = nullptr);

std::expected<std::vector<search::MatchResult>, search::MatchError> substruct_matches_compiled(
    const Molecule& target, const search::CompiledQuery& query, const search::SubstructMatchParams& params);

}  // namespace brevantis::operations
