#pragma once

// The writer's private working copy of a topology: the rows of a cloned
// block, editable field by field. Edits never add or remove atoms or bonds,
// so the adjacency of the source stays valid for the whole write.

#include <span>
#include <vector>

#include "core/valence.hpp"
#include "model/topology.hpp"

namespace brevantis::smiles::writer {

struct WriterRows {
  std::vector<model::Atom> atoms;
  std::vector<model::Bond> bonds;
  model::Adjacency adjacency;
  std::vector<model::SubstanceGroup> substance_groups;
  std::vector<model::StereoGroup> stereo_groups;

  static WriterRows from_block(const model::TopologyBlock& topology) {
    return WriterRows{topology.atoms(), topology.bonds(), topology.adjacency(), topology.substance_groups(),
                      topology.stereo_groups()};
  }

  // The same copy into rows kept from an earlier write, reusing their storage.
  void assign_from(const model::TopologyBlock& topology) {
    atoms.assign(topology.atoms().begin(), topology.atoms().end());
    bonds.assign(topology.bonds().begin(), topology.bonds().end());
    adjacency = topology.adjacency();
    substance_groups.assign(topology.substance_groups().begin(), topology.substance_groups().end());
    stereo_groups.assign(topology.stereo_groups().begin(), topology.stereo_groups().end());
  }

  // The rows come from a block and no edit moves a bond's ends, so the
  // adjacency matches them as it did in the block.
  core::valence::TopologyRef view() const {
    core::valence::TopologyRef ref(atoms, bonds, adjacency);
    ref.rows_match = true;
    return ref;
  }
  std::span<const model::AdjacencyEntry> neighbors(size_t atom) const { return adjacency.neighbors(atom); }
};

}  // namespace brevantis::smiles::writer
