#pragma once

#include <cstdint>

#include "support/spare_storage.hpp"

namespace brevantis::valence {

// The per-atom valence table of a molecule, in atom order. A negative entry
// means the value was not computed (lenient perception may leave an implicit
// count of -1; strict perception never does). Every molecule perceived makes
// one, so its lists keep their storage on the thread's spare storage when dropped.
struct ValenceCache {
  support::SpareBackedVector<int32_t> explicit_valence;
  support::SpareBackedVector<int32_t> implicit_hydrogens;

  bool operator==(const ValenceCache&) const = default;
};

}  // namespace brevantis::valence
