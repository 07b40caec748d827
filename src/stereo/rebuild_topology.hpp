#pragma once

#include "model/topology.hpp"

namespace brevantis::stereo::detail {

// Rebuilds a block from parts taken out of a valid block and changed only in
// ways that keep every invariant (tags, stereo values, flags, subsets of
// groups). A violation is a fault of the caller, not of the input.
model::TopologyBlock rebuild_topology(model::TopologyBlock::Parts parts);

}  // namespace brevantis::stereo::detail
