#pragma once

// Substructure matches of a query in a molecule as the alignment reads it:
// the facts the molecule holds are used, missing ones are derived for the
// search alone.

#include <expected>
#include <vector>

#include "alignment/alignment.hpp"
#include "search/match_types.hpp"

namespace brevantis::alignment {

std::expected<std::vector<search::MatchResult>, AlignmentError> find_matches(
    const MoleculeView& target, const model::query::QueryGraph& query,
    const search::SubstructMatchParams& params);

}  // namespace brevantis::alignment
