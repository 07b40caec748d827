#pragma once

// The steps of one torsion-preference call, in the order it runs them.
// Each appends to the state's details record and updates its done flags.

#include <expected>
#include <string_view>

#include "conformers/errors_fwd.hpp"
#include "conformers/torsion_preferences/match_state.hpp"
#include "search/target.hpp"

namespace brevantis::conformers::torsion_preferences {

// One-fold terms on the amide and ester paths the bounds stage fixed. The
// bonds stay open for a table term.
std::expected<void, TorsionPreferencesError> add_forced_amide_ester_terms(MatchState& state);

// For each preference of `table` in order, its matches on `target`: the
// first preference to reach a bond gives it its term.
std::expected<void, TorsionPreferencesError> add_table_terms(MatchState& state,
                                                             const search::PreparedTarget& target,
                                                             std::string_view table);

// The planar sp2 carbon, nitrogen and oxygen centres with three neighbours.
void add_improper_atoms(MatchState& state);

// Two-fold terms on the bonds of 4- to 6-membered rings whose atoms are all
// sp2, where no earlier step has placed a term.
void add_small_ring_planarity_terms(MatchState& state);

}  // namespace brevantis::conformers::torsion_preferences
