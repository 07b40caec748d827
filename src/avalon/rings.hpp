#pragma once

// Rings as sets of bonds over a plain edge list: fundamental cycles of a
// spanning forest, their reduction towards smallest rings, and the envelopes
// of ring pairs that share one path.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace brevantis::avalon::rings {

// One pair of 1-based atom numbers per bond; an edge with an end of 0 (or
// below) is disabled.
using EdgeList = std::vector<std::pair<int32_t, int32_t>>;

struct AvalonRing {
  std::vector<uint64_t> bonds;  // bit set over edge positions
  uint32_t size = 0;

  bool has(size_t edge) const { return (bonds[edge / 64] >> (edge % 64)) & 1u; }
  void add(size_t edge) { bonds[edge / 64] |= uint64_t{1} << (edge % 64); }
  bool shares_bond_with(const AvalonRing& o) const;
  AvalonRing symmetric_difference(const AvalonRing& o) const;
  AvalonRing intersection(const AvalonRing& o) const;
  static AvalonRing empty(size_t edges) { return {std::vector<uint64_t>((edges + 63) / 64, 0), 0}; }
};

std::vector<AvalonRing> ring_closure_cycles(const EdgeList& edges);
// Seeded the same on every call, so ties are broken the same everywhere.
void reduce_rings(std::vector<AvalonRing>& rings);
std::vector<AvalonRing> envelope_rings(const std::vector<AvalonRing>& rings, size_t atom_count,
                                       const EdgeList& edges);

}  // namespace brevantis::avalon::rings
