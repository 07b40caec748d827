#pragma once

// Whether a valence table kept by a molecule can stand in for one computed
// afresh over the same topology.

#include <cstddef>
#include <cstdint>

#include "valence/valence_cache.hpp"

namespace brevantis::valence {

// Whether `cache` holds both values of each of `atom_count` atoms, every one
// within the 8-bit cells the lenient computation saturates at, so that
// computing the table afresh would give the same entries. A value outside
// 0..127, read unsigned, has a bit above the seventh, so one sweep joining
// every value with `or` answers for all of them.
inline bool holds_every_cell(const ValenceCache& cache, size_t atom_count) {
  if (cache.explicit_valence.size() != atom_count || cache.implicit_hydrogens.size() != atom_count)
    return false;
  uint32_t bits = 0;
  for (size_t a = 0; a < atom_count; ++a) {
    bits |=
        static_cast<uint32_t>(cache.explicit_valence[a]) | static_cast<uint32_t>(cache.implicit_hydrogens[a]);
  }
  return bits <= static_cast<uint32_t>(INT8_MAX);
}

}  // namespace brevantis::valence
