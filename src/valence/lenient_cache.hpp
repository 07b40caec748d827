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
bool valences_cannot_fail(TopologyRef topology);

// The atom part of that guarantee for one atom: its element, and the
// effective element its charge gives, have a valence list. A reader that
// makes only bond orders with a defined valence guarantees its molecule
// by testing each atom it reads (or those it cannot otherwise guarantee).
bool lenient_atom_listed(uint8_t element, int8_t formal_charge);

}  // namespace brevantis::valence
