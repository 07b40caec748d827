#pragma once

// Rings as sets of bonds over a plain edge list: fundamental cycles of a
// spanning forest, their reduction towards smallest rings, and the envelopes
// of ring pairs that share one path.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace brevantis::avalon::rings {

// One pair of 1-based atom numbers per bond; an edge with an end of 0 (or
// below) is disabled.
using EdgeList = std::vector<std::pair<int32_t, int32_t>>;

// A ring as the edge positions of its bonds, ascending: a ring holds few of
// a molecule's bonds, so that rings as lists grow with the bonds, where rings
// as bit sets over every edge would grow with the rings times the bonds.
struct AvalonRing {
  std::vector<uint32_t> bonds;
  uint32_t size = 0;

  bool shares_bond_with(const AvalonRing& o) const;
  AvalonRing symmetric_difference(const AvalonRing& o) const;
  AvalonRing intersection(const AvalonRing& o) const;
};

std::vector<AvalonRing> ring_closure_cycles(const EdgeList& edges);
// Seeded the same on every call, so ties are broken the same everywhere.
void reduce_rings(std::vector<AvalonRing>& rings);
std::vector<AvalonRing> envelope_rings(const std::vector<AvalonRing>& rings, size_t atom_count,
                                       const EdgeList& edges);

}  // namespace brevantis::avalon::rings
