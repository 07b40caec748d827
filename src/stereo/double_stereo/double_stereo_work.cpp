/*
 * Splits a topology block into editable rows and rebuilds it, and reads a bond's slash direction
 * from either of its ends.
 */
#include "stereo/double_stereo/double_stereo_work.hpp"

namespace brevantis::stereo::double_stereo {

WorkingTopology WorkingTopology::open(model::TopologyBlock topology) {
  // The block's parts carry its adjacency: it moves over with the rows.
  auto parts = std::move(topology).into_parts();
  return WorkingTopology{std::move(parts.atoms), std::move(parts.bonds), std::move(parts.substance_groups),
                         std::move(parts.stereo_groups), std::move(parts.adjacency)};
}

// Adjacency goes back as it was taken, so edits in between must not add, remove or reorder atoms
// or bonds, nor change a bond's ends.
model::TopologyBlock WorkingTopology::close() && {
  return model::TopologyBlock::from_valid_parts(std::move(atoms), std::move(bonds), std::move(adjacency),
                                                std::move(substance_groups), std::move(stereo_groups));
}

model::BondDirection opposite_direction(model::BondDirection direction) {
  switch (direction) {
    case model::BondDirection::EndUpRight:
      return model::BondDirection::EndDownRight;
    case model::BondDirection::EndDownRight:
      return model::BondDirection::EndUpRight;
    default:
      return direction;
  }
}

model::BondDirection direction_seen_from(const model::Bond& bond, AtomId atom) {
  // Any atom other than the begin atom counts as the end, unchecked: EndUpRight stored on a bond
  // from 3 to 7 reads EndDownRight from 7.
  return bond.begin == atom ? bond.direction : opposite_direction(bond.direction);
}

}  // namespace brevantis::stereo::double_stereo
