#pragma once

// The ranking driver: iterative partition refinement of atom classes, the
// special chirality and ring-symmetry passes, and tie breaking.

#include <cstdint>
#include <expected>
#include <vector>

#include "canon/canon_atom.hpp"
#include "canon/canon_errors.hpp"

namespace brevantis::canon {

namespace refining {
struct RefineArrays;
}  // namespace refining

// Ranks the records in place: afterwards every atom's `index` is its rank and
// `order` lists the atoms by rank.
std::expected<void, CanonicalRankError> rank_with_comparator(CanonGraph& graph, bool break_ties,
                                                             bool special_chirality,
                                                             const AtomComparisonSettings& settings,
                                                             std::vector<uint32_t>& order);
// The same in the refiner's arrays of a caller that keeps them between
// rankings with its other buffers (one lease for both).
std::expected<void, CanonicalRankError> rank_with_comparator(CanonGraph& graph, bool break_ties,
                                                             bool special_chirality,
                                                             const AtomComparisonSettings& settings,
                                                             std::vector<uint32_t>& order,
                                                             refining::RefineArrays& arrays);

}  // namespace brevantis::canon
