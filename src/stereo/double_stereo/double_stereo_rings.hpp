#pragma once

// Whether ring information perceived before explicit hydrogens were
// appended to a topology still serves it: the appended atoms are terminal
// hydrogens, so no ring changed.

#include <cstddef>

#include "rings/ring_info.hpp"
#include "stereo/double_stereo/double_stereo_work.hpp"

namespace brevantis::stereo::double_stereo {

bool ring_info_valid_after_added_hydrogens(TopologyRows topology, const rings::RingInfo& info);
inline bool ring_info_extends_to_topology(TopologyRows topology, const rings::RingInfo& info) {
  return ring_info_valid_after_added_hydrogens(topology, info);
}

// Every ring, membership and family row names atoms below `atom_count`,
// bonds below `bond_count` and rings that exist.
bool ring_rows_within(const rings::RingInfo& info, size_t atom_count, size_t bond_count);

}  // namespace brevantis::stereo::double_stereo
