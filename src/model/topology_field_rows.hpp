#pragma once

// A topology opened for changes of atom and bond fields (charges, hydrogen
// counts, flags, bond orders, which end of a bond is its begin). Perception
// steps rewrite fields many times per molecule; closing the rows keeps the
// adjacency and re-checks only the row invariants when the graph is as it
// was, instead of rebuilding the block from its parts.

#include <expected>
#include <utility>
#include <vector>

#include "model/topology.hpp"

namespace brevantis::model {

class TopologyFieldRows {
 public:
  explicit TopologyFieldRows(TopologyBlock&& block);

  std::vector<Atom>& atoms() { return block_.atoms_; }
  std::vector<Bond>& bonds() { return block_.bonds_; }
  const std::vector<Atom>& atoms() const { return block_.atoms_; }
  const std::vector<Bond>& bonds() const { return block_.bonds_; }
  // The adjacency of the block as opened.
  const Adjacency& adjacency() const { return block_.adjacency_; }
  const std::vector<SubstanceGroup>& substance_groups() const { return block_.substance_groups(); }
  const std::vector<StereoGroup>& stereo_groups() const { return block_.stereo_groups(); }

  // The rows as a block again, with the result and the error `from_parts`
  // would give for them. When every bond still sits at its position, keeps
  // its id and joins the same two atoms, the adjacency is kept and the atom
  // and bond rows are checked again; otherwise the block is rebuilt whole.
  std::expected<TopologyBlock, TopologyError> close() &&;
  // The rows as a block again after changes that no invariant of the block
  // reads, so there is nothing to check: any atom or bond field but the
  // ids, the bonds' ends, their stereo value and reference atoms and the
  // atoms' attachment orders (so flags, charges, hydrogen counts, bond
  // orders and directions). Any other change closes with `close`.
  TopologyBlock close_flags() && { return std::move(block_); }

 private:
  // The adjacency kept in the block names the two atoms of each bond as
  // opened, so no copy of the ends is taken.
  TopologyBlock block_;
};

}  // namespace brevantis::model
