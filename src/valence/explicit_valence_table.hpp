#pragma once
// The explicit valences of every atom, for callers that need no implicit
// counts.

#include <cstdint>
#include <expected>
#include <vector>

#include "valence/valence.hpp"

namespace brevantis::valence {

// `calc_explicit_valence(topology, i, false, false)` of every atom i into
// `out`, in atom order; the first atom that fails ends it with its error.
// The atoms of ordinary molecules are read off the faultless table, each
// bond once for both its atoms.
std::expected<void, ValenceError> lenient_explicit_valences(TopologyRef topology, std::vector<int32_t>& out);

}  // namespace brevantis::valence
