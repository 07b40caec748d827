#include "search/matcher.hpp"

#include <optional>
#include <variant>

#include "diagnostics/try.hpp"
#include "rings/ring_families.hpp"
#include "search/query_behavior.hpp"
#include "search/recursive_leaves.hpp"
#include "search/recursive_roots.hpp"
#include "valence/valence.hpp"

namespace brevantis::search::matcher {
namespace {

using model::query::PredicateOrigin;
using model::query::QueryGraph;

std::vector<int64_t> atom_mapping(std::span<const uint32_t> match) {
  return std::vector<int64_t>(match.begin(), match.end());
}

std::expected<void, MatchError> check_supported(const QueryGraph& query) {
  for (const auto& atom : query.atoms)
    if (atom.predicate_origin == PredicateOrigin::Explicit)
      BV_TRY(query_behavior::check_atom_predicate_supported(atom.predicate));
  for (const auto& bond : query.bonds)
    if (bond.predicate_origin == PredicateOrigin::Explicit)
      BV_TRY(query_behavior::check_bond_predicate_supported(bond.predicate));
  return {};
}

bool facts_complete(const PreparedTarget& facts) {
  return facts.rings != nullptr && facts.rings->initialized && facts.has_valences;
}

// The screen and the element prefilter decide only what the default atom
// test would: not with element overrides, query-against-query targets or a
// replacing callback, and only where the facts are complete, so that no
// search or test they skip could have failed.
bool screen_applies(const PreparedTarget& facts, const SubstructMatchParams& params) {
  const MatchTarget& t = facts.target;
  if (!t.element_overrides.empty() || (params.use_query_query_matches && t.query_rows) ||
      (params.extra_atom_check_overrides_default_check && params.extra_atom_check))
    return false;
  return facts_complete(facts);
}

// An uncompiled query gets a screen of its own only where no callback
// could tell how many candidates the element test spares it.
bool has_callbacks(const SubstructMatchParams& params) {
  return params.extra_atom_check || params.extra_bond_check || params.extra_final_check;
}

// A one-atom query that is a recursive leaf, or an Or of recursive leaves,
// and nothing more, asked only whether it occurs: it occurs exactly when one
// leaf has a root, that is when that leaf's graph occurs, which one search
// of the graph from its rarest atom decides. Only when nothing else could
// reject the one-atom mapping: no callbacks, property lists, generic groups,
// stereo groups or tetrahedral query mark.
bool lone_leaves_decide(const QueryGraph& query, const SubstructMatchParams& params) {
  if (query.atoms.size() != 1 || params.max_matches != 1) return false;
  if (params.extra_atom_check || params.extra_final_check || !params.atom_properties.empty() ||
      params.use_generic_matchers || params.use_enhanced_stereo)
    return false;
  const model::ChiralTag tag = query.atoms[0].properties.chiral_tag;
  return !(params.use_chirality &&
           (tag == model::ChiralTag::TetrahedralCw || tag == model::ChiralTag::TetrahedralCcw));
}

// The search with recursive leaves to decide: their roots are looked up,
// or decided where the search asks, in a table of this search's own.
// Fills `table` for the recursive leaves of every atom of `query`, taking
// them from `kept` where the compiled form registered them.
std::expected<void, MatchError> prepare_recursive_table(const PreparedTarget& facts, const QueryGraph& query,
                                                        const RecursiveLeafRegistry* kept,
                                                        const SubstructMatchParams& params,
                                                        RecursiveMatchTable& table,
                                                        std::optional<LazyRecursiveRoots>& lazy) {
  // With every fact at hand no root search can fail for want of one, so
  // deciding roots only where the search asks reports what the complete
  // set would.
  if (facts_complete(facts)) {
    lazy.emplace(facts, params, table);
    table.set_lazy(&*lazy);
    if (kept != nullptr) return lazy->use_registry(*kept);
  }
  for (const auto& atom : query.atoms) {
    if (atom.predicate_origin != PredicateOrigin::Explicit) continue;
    if (lazy)
      BV_TRY(lazy->add_leaves(atom.predicate));
    else
      BV_TRY(init_recursive_queries(facts, atom.predicate, params, table));
  }
  return {};
}

// Whether one of the lone leaves' graphs occurs.
std::expected<bool, MatchError> any_lone_leaf_occurs(const LazyRecursiveRoots& lazy,
                                                     std::span<const LoneLeaf> leaves) {
  for (const LoneLeaf& leaf : leaves)
    if (BV_TRY(lazy.has_any_root(leaf.key, leaf.screen))) return true;
  return false;
}

std::expected<void, MatchError> run_with_recursive_leaves(
    const PreparedTarget& facts, const QueryGraph& query, const CompiledQuery* compiled,
    const screen::QueryScreen* query_screen, const SubstructMatchParams& params, MatchSink& sink) {
  const RecursiveLeafRegistry* kept =
      compiled != nullptr && compiled->recursive.made_for(query) ? &compiled->recursive : nullptr;
  RecursiveMatchTable table;
  std::optional<LazyRecursiveRoots> lazy;
  BV_TRY(prepare_recursive_table(facts, query, kept, params, table, lazy));
  if (lazy && query_screen != nullptr && sink.count_only && lone_leaves_decide(query, params)) {
    // The kept leaves were found against the compiled form's own screen,
    // the only screen a compiled query is searched with.
    if (kept != nullptr && kept->lone) {
      sink.count = BV_TRY(any_lone_leaf_occurs(*lazy, kept->lone_leaves)) ? 1 : 0;
      return {};
    }
    std::vector<LoneLeaf> leaves;
    if (kept == nullptr && lone_recursive_leaves(query, *query_screen, leaves)) {
      sink.count = BV_TRY(any_lone_leaf_occurs(*lazy, leaves)) ? 1 : 0;
      return {};
    }
  }
  return run_match_search(facts, query, params, &table, compiled != nullptr ? &compiled->adjacency : nullptr,
                          sink, std::nullopt, query_screen);
}

// The search of a query whose support and size are checked, with the
// query's screen when one applies. Large records (the root table, a screen
// of its own) live in the helpers that need them, so that the common search
// does not clear them on every call.
std::expected<void, MatchError> run_screened(const PreparedTarget& facts, const QueryGraph& query,
                                             const CompiledQuery* compiled,
                                             const screen::QueryScreen* query_screen,
                                             const SubstructMatchParams& params, MatchSink& sink) {
  if (query_screen != nullptr && facts.target.screen != nullptr &&
      !screen::could_match(*query_screen, *facts.target.screen, params.recursion_possible))
    return {};
  if (params.recursion_possible && (compiled == nullptr || compiled->has_recursive_leaves))
    return run_with_recursive_leaves(facts, query, compiled, query_screen, params, sink);
  return run_match_search(facts, query, params, nullptr, compiled != nullptr ? &compiled->adjacency : nullptr,
                          sink, std::nullopt, query_screen);
}

// An uncompiled query screened as a compiled one would be.
std::expected<void, MatchError> run_with_own_screen(const PreparedTarget& facts, const QueryGraph& query,
                                                    const SubstructMatchParams& params, MatchSink& sink) {
  const screen::QueryScreen own = screen::QueryScreen::of(query);
  return run_screened(facts, query, nullptr, &own, params, sink);
}

// The body every entry shares, on a query whose counts taken as drawn are
// resolved; `sink` receives the accepted matches.
std::expected<void, MatchError> run_query(const PreparedTarget& facts, const QueryGraph& query,
                                          const CompiledQuery* compiled, const SubstructMatchParams& params,
                                          MatchSink& sink) {
  sink.query_atoms = query.atoms.size();
  if (compiled != nullptr) {
    if (compiled->unsupported) return std::unexpected(*compiled->unsupported);
  } else {
    BV_TRY(check_supported(query));
  }
  const size_t nt = facts.target.atom_count();
  if (nt == 0 || query.atoms.empty() || query.atoms.size() > nt) return {};
  if (screen_applies(facts, params)) {
    if (compiled != nullptr) return run_screened(facts, query, compiled, &compiled->screen, params, sink);
    if (!has_callbacks(params)) return run_with_own_screen(facts, query, params, sink);
  }
  return run_screened(facts, query, compiled, nullptr, params, sink);
}

std::expected<void, MatchError> run_entry(const PreparedTarget& facts, const QueryGraph& given,
                                          const CompiledQuery* compiled, const SubstructMatchParams& params,
                                          MatchSink& sink) {
  // Compiling resolved the counts taken as drawn already.
  if (compiled == nullptr && query_behavior::needs_query_scan(given)) {
    QueryGraph resolved = QueryGraph::clone_graph(given, false);
    query_behavior::resolve_as_drawn_counts(resolved);
    return run_query(facts, resolved, nullptr, params, sink);
  }
  return run_query(facts, given, compiled, params, sink);
}

// The kept form where searching it is searching the graph: callbacks would
// see the compiled form's screen spare candidates that the graph's own
// search offers them, and a graph whose rows are not in bond order would be
// walked in another order.
const CompiledQuery* usable_kept(const KeptQuery* kept, const SubstructMatchParams& params) {
  if (kept == nullptr || !kept->searches_as_given || has_callbacks(params)) return nullptr;
  return &kept->compiled;
}

std::vector<MatchResult> results_of(const MatchSink& sink, const QueryGraph& query,
                                    const model::TopologyBlock& topology) {
  std::vector<MatchResult> out;
  out.reserve(sink.count);
  for (size_t i = 0; i < sink.count; ++i) {
    MatchResult r;
    r.atom_mapping = atom_mapping(sink.match(i));
    r.bond_mapping = bond_mapping_from_atom_mapping(query.bonds, topology, r.atom_mapping);
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<std::vector<int64_t>> mappings_of(const MatchSink& sink) {
  std::vector<std::vector<int64_t>> out;
  out.reserve(sink.count);
  for (size_t i = 0; i < sink.count; ++i) out.push_back(atom_mapping(sink.match(i)));
  return out;
}

}  // namespace

std::vector<int64_t> bond_mapping_from_atom_mapping(std::span<const model::query::QueryBond> bonds,
                                                    const model::TopologyBlock& topology,
                                                    std::span<const int64_t> mapping) {
  std::vector<int64_t> out;
  out.reserve(bonds.size());
  for (const auto& qb : bonds) {
    const size_t b = qb.bond.begin.value;
    const size_t e = qb.bond.end.value;
    int64_t found = -1;
    if (b < mapping.size() && e < mapping.size() && mapping[b] >= 0 && mapping[e] >= 0) {
      for (const AdjacencyEntry& entry : topology.adjacency().neighbors(static_cast<size_t>(mapping[b])))
        if (static_cast<int64_t>(entry.neighbor.value) == mapping[e]) {
          found = entry.bond.value;
          break;
        }
    }
    out.push_back(found);
  }
  return out;
}

std::expected<std::vector<MatchResult>, MatchError> collect_match_results(const PreparedTarget& facts,
                                                                          const QueryGraph& query,
                                                                          const SubstructMatchParams& params,
                                                                          const RecursiveMatchTable* table,
                                                                          const CompiledAdjacency* compiled) {
  MatchSink sink;
  BV_TRY(run_match_search(facts, query, params, table, compiled, sink));
  return results_of(sink, query, *facts.target.topology);
}

std::expected<std::vector<std::vector<int64_t>>, MatchError> collect_atom_mappings(
    const PreparedTarget& facts, const QueryGraph& query, const SubstructMatchParams& params,
    const RecursiveMatchTable* table, const CompiledAdjacency* compiled) {
  MatchSink sink;
  BV_TRY(run_match_search(facts, query, params, table, compiled, sink));
  return mappings_of(sink);
}

std::expected<std::vector<MatchResult>, MatchError> substruct_matches(const MatchTarget& target,
                                                                      const QueryGraph& query,
                                                                      const SubstructMatchParams& params) {
  PreparedTarget facts;
  facts.assemble(target);
  return substruct_matches_prepared(facts, query, params);
}

std::expected<std::vector<MatchResult>, MatchError> substruct_matches_prepared(
    const PreparedTarget& facts, const QueryGraph& query, const SubstructMatchParams& params) {
  MatchSink sink;
  BV_TRY(run_entry(facts, query, nullptr, params, sink));
  return results_of(sink, query, *facts.target.topology);
}

std::expected<std::vector<MatchResult>, MatchError> substruct_matches_compiled(
    const MatchTarget& target, const CompiledQuery& query, const SubstructMatchParams& params,
    const PreparedTarget* facts) {
  PreparedTarget assembled;
  if (facts == nullptr) {
    assembled.assemble(target);
    facts = &assembled;
  }
  MatchSink sink;
  BV_TRY(run_entry(*facts, query.query, &query, params, sink));
  return results_of(sink, query.query, *facts->target.topology);
}

std::expected<std::vector<MatchResult>, MatchError> substruct_matches_kept(
    const PreparedTarget& facts, const QueryGraph& query, const KeptQuery* kept,
    const SubstructMatchParams& params) {
  if (const CompiledQuery* compiled = usable_kept(kept, params))
    return substruct_matches_compiled(facts.target, *compiled, params, &facts);
  return substruct_matches_prepared(facts, query, params);
}

std::expected<uint64_t, MatchError> substruct_count_kept(const PreparedTarget& facts, const QueryGraph& query,
                                                         const KeptQuery* kept,
                                                         const SubstructMatchParams& params) {
  if (const CompiledQuery* compiled = usable_kept(kept, params))
    return substruct_count_compiled(facts, *compiled, params);
  return substruct_count_prepared(facts, query, params);
}

std::expected<std::vector<std::vector<int64_t>>, MatchError> substruct_atom_maps(
    const PreparedTarget& facts, const QueryGraph& query, const SubstructMatchParams& params) {
  MatchSink sink;
  BV_TRY(run_entry(facts, query, nullptr, params, sink));
  return mappings_of(sink);
}

std::expected<std::vector<std::vector<int64_t>>, MatchError> substruct_atom_maps_compiled(
    const PreparedTarget& facts, const CompiledQuery& query, const SubstructMatchParams& params) {
  MatchSink sink;
  BV_TRY(run_entry(facts, query.query, &query, params, sink));
  return mappings_of(sink);
}

std::expected<uint64_t, MatchError> substruct_count_prepared(const PreparedTarget& facts,
                                                             const QueryGraph& query,
                                                             const SubstructMatchParams& params) {
  MatchSink sink;
  sink.count_only = true;
  BV_TRY(run_entry(facts, query, nullptr, params, sink));
  return sink.count;
}

std::expected<uint64_t, MatchError> substruct_count_compiled(const PreparedTarget& facts,
                                                             const CompiledQuery& query,
                                                             const SubstructMatchParams& params) {
  MatchSink sink;
  sink.count_only = true;
  BV_TRY(run_entry(facts, query.query, &query, params, sink));
  return sink.count;
}

std::expected<void, MatchError> prepare_computing_facts(const MatchTarget& target, ComputedFacts& computed,
                                                        PreparedTarget& out) {
  const valence::ValenceCache* given_valences = target.valences;
  if (given_valences == nullptr) {
    auto valences = valence::update_property_cache_lenient(*target.topology);
    if (!valences)
      return std::unexpected(
          query_behavior::context_error(MatchContextError::Valence{std::move(valences).error()}));
    computed.valences = std::make_unique<valence::ValenceCache>(std::move(*valences));
    given_valences = computed.valences.get();
  }
  const rings::RingInfo* given_rings = target.ring_info;
  if (given_rings == nullptr || !given_rings->initialized) {
    auto ring_info = rings::ring_info_with_families(*target.topology, false);
    if (!ring_info)
      return std::unexpected(
          query_behavior::context_error(MatchContextError::Rings{std::move(ring_info).error()}));
    computed.rings = std::make_unique<rings::RingInfo>(std::move(*ring_info));
    given_rings = computed.rings.get();
  }
  if (auto r = target::prepare_target(target, *given_rings, given_valences, out); !r)
    return std::unexpected(query_behavior::context_error(std::move(r).error()));
  return {};
}

std::expected<uint64_t, MatchError> substruct_matches_computing_facts(const MatchTarget& target,
                                                                      const CompiledQuery& query,
                                                                      const SubstructMatchParams& params) {
  // An unsupported leaf is reported whatever the target, as every entry
  // reports it.
  if (query.unsupported) return std::unexpected(*query.unsupported);
  if (target.atom_count() == 0) return 0;
  ComputedFacts computed;
  PreparedTarget facts;
  BV_TRY(prepare_computing_facts(target, computed, facts));
  return substruct_count_compiled(facts, query, params);
}

}  // namespace brevantis::search::matcher
