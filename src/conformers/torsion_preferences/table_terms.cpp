/*
 * Searches the target for each compiled preference in turn and turns the accepted mappings into
 * torsion terms. `add_table_terms` fetches the shared list and runs the matcher; `add_matches`
 * finds each mapping's central bond and writes to the state. The done flags carry over from one
 * preference to the next, so table order decides which preference a bond gets. An error ends the
 * walk at once and leaves the terms added so far in the details record.
 */
#include <string>
#include <utility>

#include "conformers/conformers_errors.hpp"
#include "conformers/torsion_preferences/preference_cache.hpp"
#include "conformers/torsion_preferences/term_steps.hpp"
#include "conformers/torsion_preferences/traces.hpp"
#include "diagnostics/fatal.hpp"
#include "diagnostics/try.hpp"
#include "search/matcher.hpp"
#include "search/search_errors.hpp"

namespace brevantis::conformers::torsion_preferences {

namespace {

using E = TorsionPreferencesError;

// Every mapping of a query counts, so a symmetric pattern reports one
// torsion several times; the first accepted mapping fixes its atoms.
search::SubstructMatchParams table_match_params() {
  search::SubstructMatchParams p;
  p.max_matches = 1000;
  p.uniquify = false;
  p.recursion_possible = true;
  p.max_recursive_matches = 1000;
  p.num_threads = 1;
  return p;
}

// Puts the matched atoms into torsion order. With slots {2, 0, 1, 3} and mapping {7, 4, 9, 5} the
// torsion is 9, 7, 4, 5.
std::array<int32_t, 4> torsion_atoms(const TorsionPreference& p, const std::vector<int64_t>& mapping) {
  std::array<int32_t, 4> atoms{};
  for (size_t k = 0; k < 4; ++k) {
    // A match maps every query atom, and the slots name query atoms.
    if (p.map_slots[k] >= mapping.size()) fatal("torsion query slot outside its match");
    atoms[k] = stored_index(static_cast<uint64_t>(mapping[p.map_slots[k]]));
  }
  return atoms;
}

std::expected<void, E> add_matches(MatchState& state, const TorsionPreference& p,
                                   const std::vector<std::vector<int64_t>>& matches) {
  const size_t n = state.topology.atom_count();
  const TorsionFourierTerms terms{p.signs, p.force_constants};
  for (const auto& mapping : matches) {
    const auto atoms = torsion_atoms(p, mapping);
    // Map numbers 2 and 3 name the middle atoms. If no bond joins them the whole call fails; the
    // match is not merely skipped.
    const auto bond =
        central_bond(state.topology, static_cast<uint64_t>(atoms[1]), static_cast<uint64_t>(atoms[2]));
    if (!bond)
      return std::unexpected(
          E::MissingCentralBond{p.smarts, static_cast<uint64_t>(atoms[1]), static_cast<uint64_t>(atoms[2])});
    if (state.claim(*bond)) continue;
    // Left open: a later match or pattern may still claim the bond.
    if (state.all_constrained(atoms)) continue;
    // Runs before the flag is set, so the trace shows the bond as this match found it.
    traces::accepted_match(n, *bond, atoms, p, state.excluded[*bond] != 0, state.done[*bond] != 0);
    state.done[*bond] = 1;
    state.add_torsion(atoms, terms);
  }
  return {};
}

}  // namespace

std::expected<void, TorsionPreferencesError> add_table_terms(MatchState& state,
                                                             const search::PreparedTarget& target,
                                                             std::string_view table) {
  // Holding the shared pointer here keeps the list, and the references taken from it, alive
  // through the loop.
  const PreferenceList list = BV_TRY(cached_preferences(table));
  const size_t n = state.topology.atom_count();
  const auto params = table_match_params();
  for (const TorsionPreference& p : *list) {
    if (!p.query) return std::unexpected(E::QueryBuildFailed{p.smarts, p.query.error()});
    traces::pattern_begin(n, p);
    const auto started = traces::timing_start(n);
    auto matches = search::matcher::substruct_atom_maps(target, *p.query, params);
    if (!matches) return std::unexpected(E::Match{std::move(matches).error()});
    // Falls inside the timed span, but it prints only for 26 atoms while timing runs only for 44
    // or 106, so printing never adds to a reported time.
    traces::raw_matches(n, p, *matches);
    traces::timing_end(started, n, p, matches->size());
    BV_TRY(add_matches(state, p, *matches));
  }
  return {};
}

}  // namespace brevantis::conformers::torsion_preferences
