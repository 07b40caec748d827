/*
 * Finds the central bonds of torsions by matching one compiled pattern against a molecule. The
 * compiled query is shared by all calls, while each call prepares its own target from the
 * topology, rings and valence, then turns the matcher's atom maps into index pairs. A failure at
 * any stage ends the call with an error and no partial list.
 */
#include "forcefield/torsion_query.hpp"

#include "search/compiled_query.hpp"
#include "search/matcher.hpp"
#include "search/search_errors.hpp"
#include "search/target.hpp"
#include "smarts/parse.hpp"
#include "smarts/smarts_errors.hpp"

namespace brevantis::forcefield {

namespace {

std::expected<search::CompiledQuery, TorsionBondQueryError> compile_torsion_query() {
  auto graph = smarts::from_smarts_with_params(kTorsionBondSmarts, smarts::SmartsParseParams{});
  if (!graph)
    return std::unexpected(TorsionBondQueryError::DefaultQuery{PatternQueryError::Parse{graph.error()}});
  return search::matcher::compute_matching_order(std::move(*graph));
}

const std::expected<search::CompiledQuery, TorsionBondQueryError>& torsion_query() {
  // Initialisation of a local static is thread-safe, so concurrent first callers wait for a single
  // compilation, and the returned reference stays valid after the call.
  static const auto query = compile_torsion_query();
  return query;
}

}  // namespace

std::expected<std::vector<std::pair<size_t, size_t>>, TorsionBondQueryError> torsion_bond_matches(
    const model::TopologyBlock& topology, const rings::RingInfo& rings,
    const valence::ValenceCache& valence) {
  const auto& query = torsion_query();
  // The error is copied, not moved, because the stored one must serve later calls too.
  if (!query) return std::unexpected(query.error());
  search::PreparedTarget target;
  if (auto ok = search::target::prepare_target(search::MatchTarget::of(topology, &rings, &valence), rings,
                                               &valence, target);
      !ok) {
    return std::unexpected(
        TorsionBondQueryError::Match{search::MatchError::QueryContext{std::move(ok.error())}});
  }
  search::SubstructMatchParams params;
  // A cap would drop the torsions of every bond past it in large molecules.
  params.max_matches = 0;
  auto maps = search::matcher::substruct_atom_maps_compiled(target, *query, params);
  if (!maps) return std::unexpected(TorsionBondQueryError::Match{std::move(maps.error())});
  std::vector<std::pair<size_t, size_t>> out;
  out.reserve(maps->size());
  for (const auto& map : *maps) {
    // Checked before map[0] and map[1] are read; a map of any other size fails the whole call.
    if (map.size() != 2) {
      return std::unexpected(TorsionBondQueryError::MatchArity{std::string(kTorsionBondSmarts), map.size()});
    }
    out.emplace_back(static_cast<size_t>(map[0]), static_cast<size_t>(map[1]));
  }
  return out;
}

}  // namespace brevantis::forcefield
