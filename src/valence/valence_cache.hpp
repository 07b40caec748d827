#pragma once

#include <cstdint>

#include <vector>

namespace brevantis::valence {

// The per-atom valence table of a molecule, in atom order. A negative entry
// means the value was not computed (lenient perception may leave an implicit
// count of -1; strict perception never does).
struct ValenceCache {
  std::vector<int32_t> explicit_valence;
  std::vector<int32_t> implicit_hydrogens;

  bool operator==(const ValenceCache&) const = default;
};

}  // namespace brevantis::valence
