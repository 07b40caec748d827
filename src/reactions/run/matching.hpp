#pragma once

// Finding where each reactant template occurs in its reactant, and the
// combinations of those occurrences that become product sets.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "model/query/query_graph.hpp"
#include "reactions/reaction.hpp"
#include "reactions/run/run_errors.hpp"
#include "reactions/run/run_params.hpp"
#include "search/match_types.hpp"

namespace brevantis::reactions::run {

// Per template atom, in template atom order, the reactant atom it matched.
using ReactantMatch = std::vector<size_t>;
// Per reactant template, its matches in the order the matcher found them.
using ReactantMatchLists = std::vector<std::vector<ReactantMatch>>;

// Every mapping of one template in one reactant (also mappings of the same
// atom set), at most `match_limit` examined (0: no limit); mappings that
// touch an atom marked "_protected" are dropped.
std::expected<std::vector<ReactantMatch>, ReactionRunError> match_reactant_template(
    const ReactantView& reactant, const model::query::QueryGraph& reactant_template, uint32_t match_limit,
    const search::SubstructMatchParams& params, size_t reactant_number, size_t template_number);

// The matches of every template in its reactant, or none when a searched
// template has no match. With `only_template`, that template alone is
// searched and the other lists stay empty.
std::expected<std::optional<ReactantMatchLists>, ReactionRunError> match_reactant_templates(
    std::span<const ReactantView> reactants, const Reaction& reaction, uint32_t match_limit,
    std::optional<size_t> only_template = std::nullopt);

// Appends to `out` the combinations (one match per template) in order, the
// last template varying fastest, at most `limit` of them (0: no limit).
// Returns whether the enumeration stopped at the limit.
std::expected<bool, ReactionRunError> combine_matches(const ReactantMatchLists& matches, size_t template_count,
                                                      std::vector<std::vector<ReactantMatch>>& out, size_t level,
                                                      const std::vector<ReactantMatch>& current, uint32_t limit);

}  // namespace brevantis::reactions::run
