#pragma once
// A cheap guarantee for callers that keep the lenient property cache only
// for its failure: most molecules cannot make it fail at all, and for them
// the table need not be computed to know that.

#include "valence/valence.hpp"

namespace brevantis::valence {

// True only when `update_property_cache(topology, false)` is sure to
// succeed: the rows match, every bond order has a defined valence at both
// ends, and every atom's element, and the effective element its charge
// gives, has a valence list. False says nothing either way.
bool lenient_cache_cannot_fail(TopologyRef topology);

}  // namespace brevantis::valence
