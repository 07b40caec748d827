#pragma once

// A topology opened for changes of atom and bond fields that keep the graph
// as it is (charges, hydrogen counts, bond orders, which end of a bond is its
// begin). The adjacency stays valid throughout, so valence perception can
// read the rows while they are being rewritten.

#include <expected>
#include <utility>

#include "valence/valence.hpp"
#include "model/errors.hpp"
#include "model/topology.hpp"
#include "model/topology_field_rows.hpp"

namespace brevantis::valence {

class WorkingRows {
 public:
  explicit WorkingRows(model::TopologyBlock&& topology) : rows_(std::move(topology)) {}

  std::vector<model::Atom>& atoms() { return rows_.atoms(); }
  std::vector<model::Bond>& bonds() { return rows_.bonds(); }
  const std::vector<model::StereoGroup>& stereo_groups() const { return rows_.stereo_groups(); }
  TopologyRef view() const { return TopologyRef(rows_.atoms(), rows_.bonds(), rows_.adjacency()); }

  // The rows as a block again; fails only if a change broke an invariant.
  std::expected<model::TopologyBlock, model::TopologyError> close() && { return std::move(rows_).close(); }

 private:
  model::TopologyFieldRows rows_;
};

}  // namespace brevantis::valence
