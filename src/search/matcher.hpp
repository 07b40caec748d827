#pragma once

// The substructure matcher: the entries every caller uses, and the search
// driver and collectors behind them.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "model/query/query_graph.hpp"
#include "search/compiled_query.hpp"
#include "search/kept_query.hpp"
#include "search/match_types.hpp"
#include "search/search_errors.hpp"
#include "search/target.hpp"

namespace brevantis::search::matcher {

// Accepted matches in the order found: `query_atoms` target atoms per match
// (query-atom order), or only their number.
struct MatchSink {
  size_t query_atoms = 0;
  bool count_only = false;
  uint64_t count = 0;
  std::vector<uint32_t> target_atoms;

  std::span<const uint32_t> match(size_t i) const {
    return std::span<const uint32_t>(target_atoms).subspan(i * query_atoms, query_atoms);
  }
};

// A query atom pinned to a target atom before the search starts.
using Seed = std::pair<uint32_t, uint32_t>;

// One complete search. An interrupt ends it with `MatchError::Interrupted`.
std::expected<void, MatchError> run_match_search(
    const PreparedTarget& facts, const model::query::QueryGraph& query, const SubstructMatchParams& params,
    const RecursiveMatchTable* table, const CompiledAdjacency* compiled, MatchSink& sink,
    std::optional<Seed> seed = std::nullopt, const screen::QueryScreen* prefilter = nullptr);

// The target atoms at which query atom `root` starts a match (each stops
// at its first mapping), ascending.
std::expected<std::vector<uint32_t>, MatchError> find_roots(const PreparedTarget& facts,
                                                            const model::query::QueryGraph& query,
                                                            const SubstructMatchParams& params,
                                                            const RecursiveMatchTable* table, uint32_t root);

std::expected<std::vector<MatchResult>, MatchError> collect_match_results(
    const PreparedTarget& facts, const model::query::QueryGraph& query, const SubstructMatchParams& params,
    const RecursiveMatchTable* table, const CompiledAdjacency* compiled);
std::expected<std::vector<std::vector<int64_t>>, MatchError> collect_atom_mappings(
    const PreparedTarget& facts, const model::query::QueryGraph& query, const SubstructMatchParams& params,
    const RecursiveMatchTable* table, const CompiledAdjacency* compiled);

std::vector<int64_t> bond_mapping_from_atom_mapping(std::span<const model::query::QueryBond> bonds,
                                                    const model::TopologyBlock& topology,
                                                    std::span<const int64_t> atom_mapping);

// Fills `table` with the roots of every recursive leaf of `tree` (nested
// queries first). The set of roots is complete whatever the match limits
// say: each candidate root is searched on its own until its first mapping.
std::expected<void, MatchError> init_recursive_queries(const PreparedTarget& facts,
                                                       const model::query::AtomQuery& tree,
                                                       const SubstructMatchParams& params,
                                                       RecursiveMatchTable& table);

// The entries. Facts are taken from the target as it is (unchecked), or
// from the caller's prepared target.
std::expected<std::vector<MatchResult>, MatchError> substruct_matches(const MatchTarget& target,
                                                                      const model::query::QueryGraph& query,
                                                                      const SubstructMatchParams& params);
std::expected<std::vector<MatchResult>, MatchError> substruct_matches_prepared(
    const PreparedTarget& facts, const model::query::QueryGraph& query, const SubstructMatchParams& params);
std::expected<std::vector<MatchResult>, MatchError> substruct_matches_compiled(
    const MatchTarget& target, const CompiledQuery& query, const SubstructMatchParams& params,
    const PreparedTarget* facts = nullptr);
std::expected<std::vector<std::vector<int64_t>>, MatchError> substruct_atom_maps(
    const PreparedTarget& facts, const model::query::QueryGraph& query, const SubstructMatchParams& params);
std::expected<std::vector<std::vector<int64_t>>, MatchError> substruct_atom_maps_compiled(
    const PreparedTarget& facts, const CompiledQuery& query, const SubstructMatchParams& params);
// The facts computed for a target that lacks them; a prepared target points
// into them, so they live as long as it. Boxed, as the prepared target's own
// valences are: most targets lack none, and the record is made per search.
struct ComputedFacts {
  std::unique_ptr<valence::ValenceCache> valences;
  std::unique_ptr<rings::RingInfo> rings;
};
// Prepares `target`, computing whatever facts it lacks (lenient valences,
// ring families) into `computed`; a failure to compute them is reported as
// `MatchError::QueryContext`.
std::expected<void, MatchError> prepare_computing_facts(const MatchTarget& target, ComputedFacts& computed,
                                                        PreparedTarget& out);
// Counts the matches on a target prepared as above.
std::expected<uint64_t, MatchError> substruct_matches_computing_facts(const MatchTarget& target,
                                                                      const CompiledQuery& query,
                                                                      const SubstructMatchParams& params);
// The count alone, on the caller's prepared target.
std::expected<uint64_t, MatchError> substruct_count_prepared(const PreparedTarget& facts,
                                                             const model::query::QueryGraph& query,
                                                             const SubstructMatchParams& params);
std::expected<uint64_t, MatchError> substruct_count_compiled(const PreparedTarget& facts,
                                                             const CompiledQuery& query,
                                                             const SubstructMatchParams& params);

// The entries for a query graph asked of many targets: they search `kept`,
// the graph's compiled form (null: none), wherever that reports what a
// search of the graph itself reports, and the graph elsewhere.
std::expected<std::vector<MatchResult>, MatchError> substruct_matches_kept(const PreparedTarget& facts,
                                                                           const model::query::QueryGraph& query,
                                                                           const KeptQuery* kept,
                                                                           const SubstructMatchParams& params);
std::expected<uint64_t, MatchError> substruct_count_kept(const PreparedTarget& facts,
                                                         const model::query::QueryGraph& query,
                                                         const KeptQuery* kept,
                                                         const SubstructMatchParams& params);

}  // namespace brevantis::search::matcher
