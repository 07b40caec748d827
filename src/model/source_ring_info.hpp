#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "diagnostics/debug.hpp"

namespace brevantis::ringdecomposer {
struct KeptDecomposition;
}  // namespace brevantis::ringdecomposer

namespace brevantis::model {

// The stored form of ring information inside a query graph: the fields of
// `RingInfo` with the find type in a second numbering (0 fast, 1 SSSR,
// 2 symmetrized SSSR, 3 other).
struct SourceRingInfo {
  bool initialized = false;
  uint32_t find_type = 3;
  std::vector<std::vector<size_t>> atom_members;
  std::vector<std::vector<size_t>> bond_members;
  std::vector<std::vector<size_t>> atom_rings;
  std::vector<std::vector<size_t>> bond_rings;
  std::vector<std::vector<size_t>> atom_ring_families;
  std::vector<std::vector<size_t>> bond_ring_families;
  std::optional<uint32_t> relevant_cycle_count;
  std::shared_ptr<const ringdecomposer::KeptDecomposition> decomposition;
  std::vector<std::vector<bool>> fused_rings;
  std::vector<size_t> num_fused_bonds;
};

void debug_fmt(DebugWriter& w, const SourceRingInfo& info);

}  // namespace brevantis::model
