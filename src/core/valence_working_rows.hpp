#pragma once

// A topology opened for changes of atom and bond fields that keep the graph
// as it is (charges, hydrogen counts, bond orders, which end of a bond is its
// begin). The adjacency stays valid throughout, so valence perception can
// read the rows while they are being rewritten.

#include <expected>
#include <utility>

#include "core/valence.hpp"
#include "model/errors.hpp"
#include "model/topology.hpp"

namespace brevantis::core::valence {

class WorkingRows {
 public:
  explicit WorkingRows(model::TopologyBlock&& topology)
      : adjacency_(topology.adjacency()), parts_(std::move(topology).into_parts()) {}

  std::vector<model::Atom>& atoms() { return parts_.atoms; }
  std::vector<model::Bond>& bonds() { return parts_.bonds; }
  const std::vector<model::StereoGroup>& stereo_groups() const { return parts_.stereo_groups; }
  TopologyRef view() const { return TopologyRef(parts_.atoms, parts_.bonds, adjacency_); }

  // The rows as a block again; fails only if a change broke an invariant.
  std::expected<model::TopologyBlock, model::TopologyError> close() && {
    return model::TopologyBlock::from_parts(std::move(parts_.atoms), std::move(parts_.bonds),
                                            std::move(parts_.substance_groups),
                                            std::move(parts_.stereo_groups));
  }

 private:
  model::Adjacency adjacency_;
  model::TopologyBlock::Parts parts_;
};

}  // namespace brevantis::core::valence
