#pragma once
// Ring information handed in by a caller is checked against the topology
// before ring sizes are read from it: rows or entries the topology does not
// have would be read out of bounds.

#include <cstddef>
#include <expected>

#include "rings/ring_info.hpp"
#include "stereo/atropisomer/atropisomer_errors.hpp"
#include "stereo/stereo_errors.hpp"

namespace brevantis::stereo::atropisomer {

// Membership row counts (atoms, then bonds), then every atom and bond entry
// of the rings.
std::expected<void, AtropisomerError> check_ring_info(const rings::RingInfo& info, size_t atom_count,
                                                      size_t bond_count);

}  // namespace brevantis::stereo::atropisomer
