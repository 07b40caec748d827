#pragma once

// Preparing a record for the feature groups: neighbourhoods, hydrogen counts,
// aromaticity, ring marks, atom and bond codes, and the counts the groups
// read. Writes bond types, ring-size flags, colours and (for queries) the
// hydrogen-count and substitution fields into the record.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "avalon/molecule.hpp"

namespace brevantis::avalon {

inline constexpr size_t kNeighbourCapacity = 20;

struct AvalonNeighbourhood {
  std::array<int32_t, kNeighbourCapacity> atoms{};  // 0-based
  std::array<int32_t, kNeighbourCapacity> bonds{};  // 0-based
  int32_t count = 0;
};

struct AvalonFingerprintState {
  std::vector<AvalonNeighbourhood> neighbourhoods;
  std::vector<int32_t> saved_bond_types;
  std::vector<int32_t> hydrogen_counts;  // by 1-based atom number
  std::vector<int32_t> ring_bond_counts;
  std::vector<int32_t> bond_ring_counts;
  std::vector<int32_t> heavy_degrees;
  std::vector<int32_t> carbon_neighbour_counts;
  std::vector<bool> multiple_bond_atoms;
  std::vector<int32_t> pi_bond_counts;
  int32_t unusual_atom_count = 0;
  int32_t double_bond_count = 0;
  int32_t aromatic_bond_count = 0;
  int32_t fusion_bond_count = 0;
};

std::expected<AvalonFingerprintState, std::string> preprocess_molecule(AvalonMolecule& molecule,
                                                                       uint32_t bit_flags, bool is_query,
                                                                       bool perceive_aromaticity);

std::string invalid_bond_message(size_t bond, int32_t atom);

namespace preprocess {

struct RingCounts {
  std::vector<int32_t> atom_ring_bonds;
  std::vector<int32_t> bond_rings;
};
std::expected<RingCounts, std::string> count_ring_bonds(const AvalonMolecule& molecule);
// Adds the bits 3 to 14 for the simple cycles through ring atoms and bonds.
void set_ring_size_flags(AvalonMolecule& molecule, const std::vector<AvalonNeighbourhood>& neighbourhoods);

}  // namespace preprocess

namespace aromaticity {
// Rings of 6, 10, 14, ... atoms with alternating double bonds.
void alternation_aromaticity(AvalonMolecule& molecule);
// The 4n + 2 electron rule over rings of pi-candidate atoms.
void electron_count_aromaticity(AvalonMolecule& molecule,
                                const std::vector<AvalonNeighbourhood>& neighbourhoods);
}  // namespace aromaticity

}  // namespace brevantis::avalon
