#pragma once

// Stereo groups around atropisomer bonds: input formats list the axis atoms
// of an atropisomer in a group, the model lists the bond.

#include <expected>
#include <span>
#include <vector>

#include "stereo/atropisomer/atropisomer_errors.hpp"
#include "model/stereo_group.hpp"
#include "model/topology.hpp"

namespace brevantis::stereo::atropisomer {

// The topology's stereo groups with every group atom that ends an
// atropisomer bond replaced by that bond. Groups without such atoms are
// returned unchanged; a changed group is new (no id, write id 0) and keeps
// its own bonds before the collected ones. `cleared` (ascending) names bonds
// to take as no longer atropisomeric, for a caller about to clear them.
// This is the stereo-group update every atropisomer step runs after it
// changed bond stereo.
std::expected<std::vector<model::StereoGroup>, AtropisomerError> cleanup_atropisomer_stereo_groups(
    const model::TopologyBlock& topology, std::span<const BondId> cleared = {});

}  // namespace brevantis::stereo::atropisomer
