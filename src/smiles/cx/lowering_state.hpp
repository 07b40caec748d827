#pragma once

// The working rows of one lowering call, shared by the record steps of the
// lowering and those of the substance groups.

#include <cstdint>
#include <vector>

#include "model/adjacency.hpp"
#include "smiles/cx/records.hpp"
#include "smiles/read/molecule_parts.hpp"
#include "smiles/smiles_errors.hpp"

namespace brevantis::smiles::cx::detail {

struct Lowering {
  MoleculeParts& parts;
  std::vector<model::Atom> atoms;
  std::vector<model::Bond> bonds;
  std::vector<model::SubstanceGroup> sgroups;
  std::vector<model::StereoGroup> stereo_groups;
  model::Adjacency adjacency;
  std::vector<uint32_t> stereo_tracker;
  uint32_t sgroup_counter = 0;

  size_t n() const { return atoms.size(); }
  size_t m() const { return bonds.size(); }
  void rebuild_adjacency() { adjacency = model::Adjacency::build_valid(atoms.size(), bonds); }

  std::expected<void, SmilesError> data_sgroup(const DataSGroup& rec);
  std::expected<void, SmilesError> polymer_sgroup(const PolymerSGroup& rec);
  std::expected<void, SmilesError> sgroup_hierarchy(const SGroupHierarchy& rec);
};

inline SmilesError cx_failure() { return SmilesError::Cx{"failure parsing CXSMILES extensions"}; }

}  // namespace brevantis::smiles::cx::detail
