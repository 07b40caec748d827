#pragma once

// Whether a valence table kept by a molecule can stand in for one computed
// afresh over the same topology.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "valence/valence_cache.hpp"

namespace brevantis::valence {

// Whether `cache` holds both values of each of `atom_count` atoms, every one
// within the 8-bit cells the lenient computation saturates at, so that
// computing the table afresh would give the same entries.
inline bool holds_every_cell(const ValenceCache& cache, size_t atom_count) {
  if (cache.explicit_valence.size() != atom_count || cache.implicit_hydrogens.size() != atom_count)
    return false;
  const auto in_cell = [](int32_t v) { return v >= 0 && v <= INT8_MAX; };
  return std::ranges::all_of(cache.explicit_valence, in_cell) && std::ranges::all_of(cache.implicit_hydrogens, in_cell);
}

}  // namespace brevantis::valence
