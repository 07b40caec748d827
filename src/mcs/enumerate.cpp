/*
 * Gathers the starting seeds of a common substructure search and the figures that go with them.
 * Seeds come from matches of the initial SMARTS in the query or, when that yields none, from
 * single query bonds; each is sized and then handed to check_and_append, which reports whether it
 * was accepted. Afterwards the atom tables show which query atoms enough targets can match, and
 * the preferred one is kept.
 */
#include "mcs/enumerate.hpp"

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "diagnostics/try.hpp"
#include "mcs/state_error.hpp"
#include "search/matcher.hpp"
#include "smarts/parse.hpp"

namespace brevantis::mcs {
namespace {

McsSeed fresh_seed(const SearchContext& ctx, std::vector<uint8_t> excluded) {
  McsSeed s = McsSeed::empty(ctx.query->atom_count(), std::move(excluded), ctx.params->store_all);
  s.target_matches.resize(ctx.targets.size());
  return s;
}

std::expected<void, McsError> initial_seeds(const SearchContext& ctx, const McsParameters* check,
                                            McsSeedSet& out) {
  const McsInputView& query = *ctx.query;
  auto graph = smarts::from_smarts_with_params(ctx.params->initial_seed, smarts::SmartsParseParams{});
  if (!graph) return std::unexpected(McsError::InitialSeedParse{graph.error().message()});
  const search::MatchTarget target =
      search::MatchTarget::of(*query.topology, query.ring_info, query.valences);
  auto matches = search::matcher::substruct_matches(target, *graph, search::SubstructMatchParams{});
  if (!matches) return std::unexpected(McsError::InitialSeedMatch{matches.error().message()});
  const model::TopologyBlock& qm = *query.topology;
  for (const search::MatchResult& match : *matches) {
    McsSeed seed = fresh_seed(ctx, std::vector<uint8_t>(query.bond_count(), 0));
    for (int64_t a : match.atom_mapping) {
      const auto atom = static_cast<size_t>(a);
      if (a < 0 || atom >= qm.atom_count())
        return std::unexpected(state_error(McsStateError::AtomOutOfRange{"initial SMARTS match", atom}));
      seed.add_atom(atom);
    }
    for (size_t i = 0; i < graph->adjacency.size(); ++i) {
      for (const auto& [neighbor, b] : graph->adjacency[i]) {
        (void)neighbor;
        const model::Bond& sb = graph->bonds[b].bond;
        const auto u = static_cast<size_t>(match.atom_mapping[sb.begin.value]);
        const auto v = static_cast<size_t>(match.atom_mapping[sb.end.value]);
        const std::optional<BondId> qb =
            qm.bond_between(AtomId(static_cast<uint32_t>(u)), AtomId(static_cast<uint32_t>(v)));
        if (!qb) return std::unexpected(McsError::InitialSeedBondMissing{b});
        // The seed starts with nothing excluded, so this skips only bonds that adding to it has
        // flagged, such as one the adjacency lists from both ends.
        if (!seed.excluded[qb->value]) BV_TRY(seed.add_bond(query, qb->value));
      }
    }
    BV_TRY(seed.compute_remaining_size(query, ctx.label_bound, ctx.walk));
    // Counted now, because the seed is moved away in the next statement.
    const size_t bonds = seed.bonds.size();
    if (BV_TRY(check_and_append(std::move(seed), out.seeds, ctx, check))) out.bond_bound = bonds;
  }
  return {};
}

// Seed m starts out excluding the bonds before it: with three bonds the seeds exclude {}, {0} and
// {0, 1}. Growth that honours the flags can't go back from a later bond to an earlier one.
std::expected<void, McsError> bond_seeds(const SearchContext& ctx, const McsParameters* check,
                                         McsSeedSet& out) {
  const McsInputView& query = *ctx.query;
  std::vector<uint8_t> running(query.bond_count(), 0);
  for (size_t m = 0; m < query.bond_count(); ++m) {
    McsSeed seed = fresh_seed(ctx, running);
    const model::Bond& b = query.topology->bonds()[m];
    seed.add_atom(b.begin.value);
    seed.add_atom(b.end.value);
    BV_TRY(seed.add_bond(query, m));
    // Set only after the seed took its copy, which must not exclude its own bond beforehand.
    // Rejected bonds are flagged too: this covers the later seeds, the loop below the earlier
    // ones.
    running[m] = 1;
    BV_TRY(seed.compute_remaining_size(query, ctx.label_bound, ctx.walk));
    if (BV_TRY(check_and_append(std::move(seed), out.seeds, ctx, check))) {
      ++out.bond_bound;
    } else {
      // A bond that too few targets hold on its own is never grown into.
      for (McsSeed& s : out.seeds) s.excluded[m] = 1;
    }
  }
  return {};
}

// Absent ring information, or an atom past its end, counts as no ring.
bool has_rings(const rings::RingInfo* info, size_t atom) {
  return info != nullptr && atom < info->atom_members.size() && !info->atom_rings_of(atom).empty();
}

}  // namespace

// Compares neighbour count, then charge, then element, the larger winning: at equal degree and
// charge nitrogen (7) beats carbon (6). The index settles what is left, so two different atoms
// never tie.
bool prefer_single_atom(const McsInputView& query, size_t x, size_t y) {
  const model::TopologyBlock& qm = *query.topology;
  auto rank = [&](size_t a) {
    const model::Atom& atom = qm.atoms()[a];
    return std::tuple(qm.adjacency().neighbors(a).size(), atom.properties.formal_charge, atom.element, a);
  };
  return rank(x) > rank(y);
}

std::expected<McsSeedSet, McsError> enumerate_seeds(const SearchContext& ctx, int pass) {
  const McsParameters* check = pass == 1 ? ctx.params : nullptr;
  McsSeedSet out;
  if (!ctx.params->initial_seed.empty()) BV_TRY(initial_seeds(ctx, check, out));
  // Also reached when every SMARTS seed was turned down. The bound restarts at 0 because
  // bond_seeds counts up from it.
  if (out.seeds.empty()) {
    out.bond_bound = 0;
    BV_TRY(bond_seeds(ctx, check, out));
  }

  const McsInputView& query = *ctx.query;
  const bool complete_rings = ctx.params->bond_compare_parameters.complete_rings_only;
  const size_t targets = std::min(ctx.targets.size(), ctx.tables.size());
  for (size_t a = 0; a < query.atom_count() && !ctx.tables.empty(); ++a) {
    const bool query_ring = has_rings(query.ring_info, a);
    size_t found = 0;
    bool ring_ok = false;
    for (size_t t = 0; t < targets; ++t) {
      const McsInputView& target = ctx.targets[t];
      for (size_t j = 0; j < target.atom_count(); ++j) {
        if (!BV_TRY(table_cell(ctx.tables[t].atoms, "atom", a, j))) continue;
        // Counts targets, not atoms: the break below stops at a target's first match.
        ++found;
        const bool target_ring = has_rings(target.ring_info, j);
        // With complete_rings_only a lone atom can't stand for a ring, so both atoms must lie
        // outside rings; one such target is enough.
        if (!complete_rings || (!query_ring && !target_ring)) ring_ok = true;
        break;
      }
    }
    if (found < ctx.threshold) continue;
    ++out.threshold_atom_count;
    // Failing the ring rule bars an atom only from being the single atom; it has already been
    // counted.
    if (ring_ok && (!out.single_atom || prefer_single_atom(query, a, *out.single_atom))) out.single_atom = a;
  }
  return out;
}

}  // namespace brevantis::mcs
