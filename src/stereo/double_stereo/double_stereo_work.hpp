#pragma once

// A topology opened for changes of bond directions and bond stereo, and a
// read-only view that serves both it and a finished block. Such changes
// leave the adjacency as it is, so it is kept aside while the rows are open
// and handed back unchecked when the work is closed.

#include <span>
#include <vector>

#include "model/topology.hpp"

namespace brevantis::stereo::double_stereo {

struct WorkingTopology {
  std::vector<model::Atom> atoms;
  std::vector<model::Bond> bonds;
  std::vector<model::SubstanceGroup> substance_groups;
  std::vector<model::StereoGroup> stereo_groups;
  model::Adjacency adjacency;

  static WorkingTopology open(model::TopologyBlock topology);
  model::TopologyBlock close() &&;
};

struct TopologyRows {
  std::span<const model::Atom> atoms;
  std::span<const model::Bond> bonds;
  const model::Adjacency* adjacency;

  TopologyRows(const model::TopologyBlock& t)
      : atoms(t.atoms()), bonds(t.bonds()), adjacency(&t.adjacency()) {}
  TopologyRows(const WorkingTopology& w) : atoms(w.atoms), bonds(w.bonds), adjacency(&w.adjacency) {}

  std::span<const model::AdjacencyEntry> neighbors(AtomId atom) const { return adjacency->neighbors(atom); }
};

// A bond's direction read from `atom`: as stored when the bond begins
// there; from its end atom the two slash directions trade places.
model::BondDirection direction_seen_from(const model::Bond& bond, AtomId atom);

// The other of ENDUPRIGHT and ENDDOWNRIGHT; any other direction unchanged.
model::BondDirection opposite_direction(model::BondDirection direction);

}  // namespace brevantis::stereo::double_stereo
