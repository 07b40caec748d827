/*
 * Decides whether ring information sized for a smaller topology can still be used after atoms and
 * bonds were appended behind the old ones. The old counts come from the membership tables, and the
 * appended tail is checked before the ring rows themselves.
 */
#include "stereo/double_stereo/double_stereo_rings.hpp"

#include <algorithm>

namespace brevantis::stereo::double_stereo {
namespace {

template <class Rows>
bool all_below(const Rows& rows, size_t limit) {
  return std::ranges::all_of(
      rows, [&](const auto& row) { return std::ranges::all_of(row, [&](size_t v) { return v < limit; }); });
}

}  // namespace

bool ring_rows_within(const rings::RingInfo& info, size_t atom_count, size_t bond_count) {
  // Atom and bond rows are parallel; equal outer sizes are settled first because the loop indexes
  // both by the same `r`.
  if (info.atom_rings.size() != info.bond_rings.size()) return false;
  for (size_t r = 0; r < info.atom_rings.size(); ++r) {
    if (info.atom_rings[r].size() != info.bond_rings[r].size()) return false;
  }
  const size_t rings = info.atom_rings.size();
  return all_below(info.atom_rings, atom_count) && all_below(info.bond_rings, bond_count) &&
         all_below(info.atom_members, rings) && all_below(info.bond_members, rings) &&
         all_below(info.atom_ring_families, atom_count) && all_below(info.bond_ring_families, bond_count);
}

bool ring_info_valid_after_added_hydrogens(TopologyRows topology, const rings::RingInfo& info) {
  const size_t n = topology.atoms.size();
  const size_t m = topology.bonds.size();
  const size_t a = info.atom_members.size();
  const size_t b = info.bond_members.size();
  // Something must have been appended, with one bond per atom: growing from 6 atoms and 6 bonds to
  // 12 and 12 passes. Testing `a >= n` and `b >= m` first keeps the unsigned subtractions from
  // wrapping.
  if (!info.initialized || a >= n || b >= m || n - a != m - b) return false;
  for (size_t i = 0; i < b; ++i) {
    const model::Bond& bond = topology.bonds[i];
    if (bond.begin.value >= a || bond.end.value >= a) return false;
  }
  for (size_t i = a; i < n; ++i) {
    const auto row = topology.neighbors(AtomId(i));
    if (topology.atoms[i].element != 1 || row.size() != 1) return false;
    const model::AdjacencyEntry& e = row[0];
    // The neighbour must be an old atom and the bond an appended one, so a hydrogen cannot hang on
    // another appended atom.
    if (e.neighbor.value >= a || e.bond.value < b || e.bond.value >= m) return false;
    const model::Bond& bond = topology.bonds[e.bond.value];
    const bool joins = (bond.begin.value == i && bond.end == e.neighbor) ||
                       (bond.end.value == i && bond.begin == e.neighbor);
    if (bond.order != model::BondOrder::Single || !joins) return false;
  }
  for (size_t i = b; i < m; ++i) {
    const model::Bond& bond = topology.bonds[i];
    if (bond.order != model::BondOrder::Single) return false;
    // Exactly one end may be old; two old ends could close a new ring.
    if ((bond.begin.value < a) == (bond.end.value < a)) return false;
  }
  return ring_rows_within(info, a, b);
}

}  // namespace brevantis::stereo::double_stereo
