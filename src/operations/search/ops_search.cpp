/*
 * Prepares a molecule as a search target and runs a substructure query on it. Each entry point
 * builds a target view from the topology and whatever rings and valences are cached as valid, lets
 * the matcher prepare the facts, then lists or counts matches. Facts computed on the way stay in
 * local storage, and the molecule's cached rings and valences are not updated.
 */
#include "operations/search/ops_search.hpp"

#include <memory>
#include <utility>

#include "diagnostics/try.hpp"
#include "search/matcher.hpp"
#include "search/target.hpp"

namespace brevantis::operations {
namespace {

search::MatchTarget target_of(const Molecule& molecule) {
  const DerivedCache& cache = molecule.derived_cache();
  return search::MatchTarget::of(molecule.topology(), cache.valid_ring_info_a(), cache.valid_valence_cache());
}

}  // namespace

std::expected<std::vector<search::MatchResult>, search::SubstructMatchError> substruct_matches_with_params(
    const Molecule& target, const model::query::QueryGraph& query, const search::SubstructMatchParams& params,
    const search::KeptQuery* kept) {
  // Declared before facts and so destroyed after it; both last until the search has finished.
  search::matcher::ComputedFacts computed;
  search::PreparedTarget facts;
  if (auto r = search::matcher::prepare_computing_facts(target_of(target), computed, facts); !r)
    return std::unexpected(search::SubstructMatchError::Substruct{std::move(r).error()});
  auto found = search::matcher::substruct_matches_kept(facts, query, kept, params);
  if (!found) return std::unexpected(search::SubstructMatchError::Substruct{std::move(found).error()});
  return std::move(*found);
}

std::expected<uint64_t, search::SubstructMatchError> substruct_match_count_with_params(
    const Molecule& target, const model::query::QueryGraph& query, const search::SubstructMatchParams& params,
    const search::KeptQuery* kept) {
  // The target's element and degree counts let the search skip a target
  // that cannot hold the query and start from the query's rarest atom.
  std::unique_ptr<search::screen::TargetScreen> own_screen;
  // The view may point into own_screen, which is therefore declared earlier and lives to the end
  // of the call.
  search::MatchTarget view = target_of(target);
  view.screen = &target.derived_cache().screen.screen_of(target.blocks().topology, own_screen);
  search::matcher::ComputedFacts computed;
  search::PreparedTarget facts;
  if (auto r = search::matcher::prepare_computing_facts(view, computed, facts); !r)
    return std::unexpected(search::SubstructMatchError::Substruct{std::move(r).error()});
  auto found = search::matcher::substruct_count_kept(facts, query, kept, params);
  if (!found) return std::unexpected(search::SubstructMatchError::Substruct{std::move(found).error()});
  return *found;
}

std::expected<std::vector<search::MatchResult>, search::MatchError> substruct_matches_compiled(
    const Molecule& target, const search::CompiledQuery& query, const search::SubstructMatchParams& params) {
  search::matcher::ComputedFacts computed;
  search::PreparedTarget facts;
  // A failure here leaves as a plain MatchError, without the Substruct wrapper the other two
  // searches add.
  BV_TRY(search::matcher::prepare_computing_facts(target_of(target), computed, facts));
  return search::matcher::substruct_matches_compiled(facts.target, query, params, &facts);
}

}  // namespace brevantis::operations
