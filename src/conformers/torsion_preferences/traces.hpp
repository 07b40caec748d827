#pragma once

// Debug lines for comparing torsion-preference matching with a reference,
// one molecule at a time. Each trace is on when its environment variable is
// exactly "1" (read afresh at every trace point) and only for a molecule of
// its atom count; lines go whole to standard output.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "conformers/etkdg_details.hpp"
#include "conformers/torsion_preferences/preference_table.hpp"

namespace brevantis::conformers::torsion_preferences::traces {

using Clock = std::chrono::steady_clock;

// Before a preference's search.
void pattern_begin(size_t atom_count, const TorsionPreference& preference);
// The start of a timed search, when a timing trace is on for the molecule.
std::optional<Clock::time_point> timing_start(size_t atom_count);
// After the search: its matches, then its time.
void raw_matches(size_t atom_count, const TorsionPreference& preference,
                 std::span<const std::vector<int64_t>> matches);
void timing_end(std::optional<Clock::time_point> start, size_t atom_count,
                const TorsionPreference& preference, size_t match_count);
// A match that claims its central bond, before its term is stored.
void accepted_match(size_t atom_count, size_t bond, const std::array<int32_t, 4>& atoms,
                    const TorsionPreference& preference, bool excluded, bool done);
// The end of a successful call.
void closing(size_t atom_count, const EtkdgDetails& details);

}  // namespace brevantis::conformers::torsion_preferences::traces
