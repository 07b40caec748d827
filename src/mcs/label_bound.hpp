#pragma once

// How large a common fragment grown within a region of the query can be,
// from what the targets offer: an atom (bond) of the query maps only onto
// target atoms (bonds) that its table row allows, a bond only onto one
// whose ends its ends allow. Query and target atoms joined by allowed
// pairs fall into blocks that share no target atom, so a fragment holds no
// more atoms of a block than the target has there; bonds alike.

#include <cstdint>
#include <span>
#include <vector>

#include "mcs/params.hpp"
#include "mcs/tables.hpp"

namespace brevantis::mcs {

// Atoms and bonds no fragment within a region can exceed.
struct SizeCeiling {
  size_t atoms = SIZE_MAX;
  size_t bonds = SIZE_MAX;
};

class LabelBound {
 public:
  // `tables[j]` pairs the query with `targets[j]`; a fragment counts when
  // `threshold` targets hold it.
  LabelBound(const McsInputView& query, std::span<const McsInputView> targets,
             std::span<const McsMatchTables> tables, size_t threshold);

  // The ceiling of fragments made of the given query atoms and bonds.
  SizeCeiling ceiling(std::span<const size_t> atoms, std::span<const size_t> bonds) const;

 private:
  // One target: the block of each query atom (bond) and each block's count
  // of target atoms (bonds).
  struct Blocks {
    std::vector<uint32_t> atom_block;
    std::vector<size_t> atoms_in_block;
    std::vector<uint32_t> bond_block;
    std::vector<size_t> bonds_in_block;
  };

  std::vector<Blocks> targets_;
  // Scratch of `ceiling`: per block the members counted, per target the
  // ceilings.
  mutable std::vector<size_t> count_, per_target_atoms_, per_target_bonds_;
  size_t threshold_ = 1;
};

}  // namespace brevantis::mcs
