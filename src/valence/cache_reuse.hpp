#pragma once

// Whether a valence table kept by a molecule can stand in for one computed
// afresh over the same topology.

#include <cstddef>
#include <cstdint>

#include "containers/int_lanes.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::valence {

// Whether `cache` holds both values of each of `atom_count` atoms, every one
// within the 8-bit cells the lenient computation saturates at, so that
// computing the table afresh would give the same entries. A value outside
// 0..127, read unsigned, lies above 127, so one unsigned compare answers for
// each value, four at a time.
inline bool holds_every_cell(const ValenceCache& cache, size_t atom_count) {
  if (cache.explicit_valence.size() != atom_count || cache.implicit_hydrogens.size() != atom_count)
    return false;
  return containers::lanes::both_rows_within(cache.explicit_valence.data(), cache.implicit_hydrogens.data(),
                                          atom_count, 0, static_cast<uint32_t>(INT8_MAX));
}

}  // namespace brevantis::valence
