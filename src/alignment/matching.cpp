/*
 * Runs a substructure search on a molecule view, first deriving the ring and valence facts the
 * view lacks; a failure of either step comes back as a Matching error.
 */
#include "alignment/matching.hpp"

#include <utility>

#include "search/matcher.hpp"
#include "search/target.hpp"

namespace brevantis::alignment {

std::expected<std::vector<search::MatchResult>, AlignmentError> find_matches(
    const MoleculeView& target, const model::query::QueryGraph& query,
    const search::SubstructMatchParams& params) {
  // Derived facts live in these locals for this one search, so the target molecule is left
  // unchanged.
  search::matcher::ComputedFacts computed;
  search::PreparedTarget facts;
  const auto view = search::MatchTarget::of(*target.topology, target.rings, target.valences);
  if (auto prepared = search::matcher::prepare_computing_facts(view, computed, facts); !prepared)
    return std::unexpected(AlignmentError::Matching{std::move(prepared).error()});
  auto found = search::matcher::substruct_matches_prepared(facts, query, params);
  if (!found) return std::unexpected(AlignmentError::Matching{std::move(found).error()});
  return std::move(*found);
}

}  // namespace brevantis::alignment
