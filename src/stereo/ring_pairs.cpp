/*
 * Locates the two ring neighbours at one end of a bond, then the atoms half a ring away in even
 * rings that hold that end and both neighbours.
 */
#include "stereo/ring_pairs.hpp"

#include <algorithm>

namespace brevantis::stereo {

std::optional<std::array<AtomId, 2>> ring_branches(const model::TopologyBlock& topology,
                                                   const rings::RingInfo& rings, BondId bond, AtomId end) {
  std::array<AtomId, 2> branches{};
  size_t count = 0;
  for (const model::AdjacencyEntry& entry : topology.adjacency().neighbors(end)) {
    if (entry.bond == bond) continue;
    // A third further neighbour, or one whose bond lies in no ring, rules the end out.
    if (count == 2 || rings.num_bond_rings(entry.bond.value) == 0) return std::nullopt;
    branches[count++] = entry.neighbor;
  }
  if (count != 2) return std::nullopt;
  return branches;
}

std::vector<AtomId> atoms_across_ring(const rings::RingInfo& rings, AtomId end,
                                      const std::array<AtomId, 2>& branches) {
  std::vector<AtomId> across;
  for (const size_t r : rings.atom_rings_of(end.value)) {
    const auto ring = rings.atom_rings[r];
    const size_t s = ring.size();
    if (s % 2 != 0 || std::ranges::find(ring, branches[0].value) == ring.end() ||
        std::ranges::find(ring, branches[1].value) == ring.end())
      continue;
    // In a six-membered ring with the end at index 4, (4 + 3) % 6 picks index 1.
    const size_t at = static_cast<size_t>(std::ranges::find(ring, end.value) - ring.begin());
    across.push_back(AtomId(ring[(at + s / 2) % s]));
  }
  // lies_across searches this list by bisection, so the order matters; sorting also makes repeats
  // adjacent for unique.
  std::ranges::sort(across);
  across.erase(std::unique(across.begin(), across.end()), across.end());
  return across;
}

}  // namespace brevantis::stereo
