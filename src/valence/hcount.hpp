#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "valence/hcount_errors.hpp"
#include "valence/valence_cache.hpp"
#include "model/topology.hpp"

namespace brevantis::valence::hcount {

struct AdjustHsResult {
  model::TopologyBlock topology;
  ValenceCache valences;
};

// Keeps the hydrogens a valence table promised when an atom's bonds changed
// since it was computed (kekulization, aromaticity): implicit hydrogens the
// atom would now lose become explicit ones. `valences` is the table computed
// before the bonds changed. `mask` (bit i of word i / 64 for atom i) limits
// the atoms that may change; without it every atom may. Returns the adjusted
// topology with a valence table that matches it.
//
// `current`, when given, holds lenient valences already known for the
// topology as passed in (a negative entry: not known), which are then taken
// instead of computed again.
std::expected<AdjustHsResult, AdjustHsError> adjust_hs(model::TopologyBlock topology,
                                                       const ValenceCache& valences,
                                                       std::optional<std::span<const uint64_t>> mask,
                                                       const ValenceCache* current = nullptr);

// `adjust_hs` on the caller's block and table, which it turns into the
// adjusted ones (`current` must be another table); tells whether an
// explicit hydrogen count changed. On failure both are left in an
// unspecified state.
std::expected<bool, AdjustHsError> adjust_hs_in_place(model::TopologyBlock& topology, ValenceCache& valences,
                                                      std::optional<std::span<const uint64_t>> mask,
                                                      const ValenceCache* current = nullptr);

}  // namespace brevantis::valence::hcount
