/*
 * Measures crowding in one fragment's drawing and supplies local moves that change it. A scan
 * reports pairs of atoms that lie too close, or that stand for two crossing bonds, to a callback
 * that decides whether the scan goes on, while a density total scores the layout as a whole. The
 * moves rewrite positions in the shared `atoms` container by mirroring one side of a bond or spiro
 * atom, or by pulling in a terminal atom. The two free functions at the end read only the molecule
 * graph and which atoms are held, and move nothing.
 */
#include <algorithm>
#include <cmath>
#include <deque>

#include "depict/plane_grid.hpp"

#include "depict/embedded_fragment.hpp"
#include "depict/graph_distances.hpp"

namespace brevantis::depict {

namespace {

using E = Coordinate2DLayoutError;

}  // namespace

// Close atom pairs are reported first, then crossing bonds if `check_bonds` is set. A false return
// from `visit` ends the whole scan, including the bond pass. Bonded pairs are passed over unless
// `include_bonded` is set.
void EmbeddedFragment::visit_collisions(GraphDistances& distances, bool check_bonds, bool include_bonded,
                                        const std::function<bool(size_t, size_t)>& visit) const {
  const model::TopologyBlock& t = topology();
  const size_t n = t.atom_count();
  std::vector<Point2D> at;
  std::vector<double> factor;
  for (const auto& [atom, record] : atoms) {
    at.push_back(record.loc);
    factor.push_back(t.atoms()[atom].element == 6 ? 1.0 : 1.3);
  }
  // Must run in the same order as the loop above, because index i into `at`, `factor` and `held`
  // has to mean the same atom.
  const std::vector<size_t> held = held_atoms();
  const auto bonds = t.bonds();
  // The bonds with both ends placed, as segments between positions.
  std::vector<size_t> drawn;
  std::vector<std::pair<Point2D, Point2D>> segments;
  if (check_bonds) {
    for (size_t b = 0; b < bonds.size(); ++b) {
      const auto i1 = atoms.find(bonds[b].begin.value), i2 = atoms.find(bonds[b].end.value);
      if (i1 == atoms.end() || i2 == atoms.end()) continue;
      // `drawn` maps a segment's index back to its bond, as bonds with an unplaced end leave gaps
      // in the numbering.
      drawn.push_back(b);
      segments.emplace_back(i1->second.loc, i2->second.loc);
    }
  }
  // Two atoms collide closer than 0.7 times the product of their factors
  // (at most 0.91), so only atoms of neighbouring unit cells can.
  const PlaneGrid points(at, 1.0);
  std::vector<size_t> partners;
  for (size_t i = 0; i < points.size(); ++i) {
    points.near_before(i, partners);
    for (const size_t j : partners) {
      const double d2 = (at[i] - at[j]).length_sq();
      // Compares squares, so the limit is 0.7 times the root of the factor product: 0.70 for two
      // carbons, about 0.80 for a carbon and another element, 0.91 for two others.
      if (d2 / (factor[i] * factor[j]) >= 0.49) continue;
      if (!include_bonded) {
        const auto row = t.adjacency().neighbors(held[i]);
        if (std::any_of(row.begin(), row.end(), [&](const auto& e) { return e.neighbor.value == held[j]; })) {
          continue;
        }
      }
      if (!visit(held[i], held[j])) return;
    }
  }
  if (!check_bonds) return;
  const SegmentGrid grid(segments, 2.0);
  for (size_t k1 = 0; k1 < grid.size(); ++k1) {
    grid.near_after(k1, partners);
    for (const size_t k2 : partners) {
      const auto& first = bonds[drawn[k1]];
      const auto& second = bonds[drawn[k2]];
      const size_t p1 = first.begin.value, p2 = first.end.value;
      const size_t q1 = second.begin.value, q2 = second.end.value;
      // Bonds with a common atom touch there by construction, which is no crossing.
      if (q1 == p1 || q1 == p2 || q2 == p1 || q2 == p2) continue;
      if (!segments_meet(segments[k1].first, segments[k1].second, segments[k2].first, segments[k2].second)) {
        continue;
      }
      // A crossing is reported as one atom from each bond, the pair farthest apart in the graph.
      // The comparison is strict, so on a tie the earlier pair in the list stays.
      std::pair<size_t, size_t> best{p1, q1};
      double best_distance = -1.0;
      for (const auto& [x, y] : {std::pair{p1, q1}, {p1, q2}, {p2, q1}, {p2, q2}}) {
        const double d = x < n && y < n ? distances.between(x, y) : 0.0;
        if (d > best_distance) {
          best_distance = d;
          best = {x, y};
        }
      }
      if (!visit(best.first, best.second)) return;
    }
  }
}

std::vector<size_t> EmbeddedFragment::held_atoms() const {
  std::vector<size_t> out;
  out.reserve(atoms.size());
  for (const auto& entry : atoms) out.push_back(entry.first);
  return out;
}

// Lower means less crowded. Each pair counts once for both of its atoms: two atoms 1.5 apart give
// 2 / 2.25, about 0.89.
double EmbeddedFragment::total_density() const {
  // Each atom's crowding, the sum of 1/d^2 over every other atom, summed in
  // atom order: all pairs, as the verdicts compare totals of whole layouts.
  std::vector<Point2D> at;
  for (const auto& entry : atoms) at.push_back(entry.second.loc);
  std::vector<double> density(at.size(), 0.0);
  for (size_t i = 0; i < at.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      const double d2 = (at[i] - at[j]).length_sq();
      // The cap keeps coincident atoms from dividing by zero and limits what one pair can add to
      // each atom.
      const double w = d2 > 0.001 ? 1.0 / d2 : 1000.0;
      density[i] += w;
      density[j] += w;
    }
  }
  double total = 0.0;
  for (const double d : density) total += d;
  return total;
}

// Mirrors one side of the bond across the bond's line. A ring bond is refused because cutting it
// does not split the molecule in two.
LayoutResult EmbeddedFragment::flip_about_bond(size_t bond, bool flip_end) {
  const model::TopologyBlock& t = topology();
  if (bond >= t.bond_count() || mol->is_ring_bond(bond))
    return std::unexpected(E(E::CollisionBondInvalid{bond}));
  const auto& b = t.bonds()[bond];
  const size_t first = flip_end ? b.begin.value : b.end.value;
  const size_t second = flip_end ? b.end.value : b.begin.value;
  if (!holds(first)) return std::unexpected(E(E::AtomNotEmbedded{first}));
  if (!holds(second)) return std::unexpected(E(E::AtomNotEmbedded{second}));
  std::vector<size_t> side = atoms_on_side(t, second, first);
  const bool any_fixed =
      std::any_of(atoms.begin(), atoms.end(), [](const auto& e) { return e.second.fixed; });
  // A fixed atom on the chosen side turns the call into a success that moves nothing, so the
  // result does not tell whether a flip took place.
  if (any_fixed) {
    for (const size_t a : side) {
      const auto it = atoms.find(a);
      if (it != atoms.end() && it->second.fixed) return {};
    }
  }
  std::vector<bool> on_side(t.atom_count(), false);
  for (const size_t a : side) on_side[a] = true;
  // Mirroring either side gives the same relative layout, so the smaller one moves. With 10 atoms
  // held, a side of 4 is mirrored itself (10 >= 8), while for a side of 6 the other 4 are.
  const bool mirror_side = atoms.size() >= 2 * side.size();
  for (auto& [atom, record] : atoms) {
    if (on_side[atom] != mirror_side) continue;
    // The line moves with its own end points when they are mirrored.
    mirror_atom(record, atoms.at(first).loc, atoms.at(second).loc);
  }
  return {};
}

// Mirrors the part reached through the first ring listed for the atom. The atom and its two
// neighbours in that ring must be held, since `at` throws otherwise; a fixed atom on the side
// cancels the flip before anything moves.
void EmbeddedFragment::flip_spiro_side(size_t spiro_atom) {
  const auto& rings = mol->rings;
  const auto member = rings.atom_rings_of(spiro_atom);
  if (member.empty()) return;
  const auto ring = rings.atom_rings[member.front()];
  std::vector<size_t> in_ring;
  for (const auto& entry : topology().adjacency().neighbors(spiro_atom)) {
    const size_t b = entry.neighbor.value;
    if (std::find(ring.begin(), ring.end(), b) != ring.end()) in_ring.push_back(b);
  }
  if (in_ring.size() != 2) return;
  const std::vector<size_t> side = atoms_on_side(topology(), in_ring[0], spiro_atom);
  for (const size_t a : side) {
    const auto it = atoms.find(a);
    if (it != atoms.end() && it->second.fixed) return;
  }
  const Point2D s = atoms.at(spiro_atom).loc;
  // The axis runs from the spiro atom through the midpoint of its two ring neighbours. When both
  // bonds are equally long it bisects their angle, so the neighbours trade places and the ring
  // keeps its place at the atom.
  const Point2D mid = (atoms.at(in_ring[0]).loc + atoms.at(in_ring[1]).loc) * 0.5;
  for (const size_t a : side) {
    auto it = atoms.find(a);
    if (it == atoms.end()) continue;
    mirror_atom(it->second, s, mid);
  }
}

LayoutResult EmbeddedFragment::shorten_terminal_bond(size_t atom) {
  const auto row = topology().adjacency().neighbors(atom);
  if (row.size() != 1) return std::unexpected(E(E::NotEnoughEmbeddedNeighbors{atom, row.size()}));
  const size_t m = row[0].neighbor.value;
  if (!holds(m)) return std::unexpected(E(E::AtomNotEmbedded{m}));
  if (!holds(atom)) return std::unexpected(E(E::AtomNotEmbedded{atom}));
  const Point2D g = (atoms.at(atom).loc - atoms.at(m).loc) * 0.9;
  // Repeated calls stop having an effect instead of failing: a 1.5 bond shrinks to 1.35, 1.215 and
  // so on down to about 0.797, where the next step would fall to 0.717 and is not taken.
  if (g.length() > 0.75) atoms.at(atom).loc = atoms.at(m).loc + g;
  return {};
}

// Breadth-first from `start`, which must be a valid atom index. A blocked index at or beyond the
// atom count blocks nothing, so a caller can leave either one unused that way.
std::vector<size_t> side_atoms(const EmbeddedFragment& fragment, size_t start, size_t blocked0,
                               size_t blocked1) {
  const model::TopologyBlock& t = fragment.topology();
  std::vector<bool> seen(t.atom_count(), false);
  seen[start] = true;
  if (blocked0 < seen.size()) seen[blocked0] = true;
  if (blocked1 < seen.size()) seen[blocked1] = true;
  std::vector<size_t> order{start};
  for (size_t head = 0; head < order.size(); ++head) {
    for (const auto& entry : t.adjacency().neighbors(order[head])) {
      const size_t b = entry.neighbor.value;
      if (seen[b]) continue;
      seen[b] = true;
      order.push_back(b);
    }
  }
  // Filtered only after the walk, so held atoms that lie behind an unheld one are still found. The
  // result is empty if none is held.
  std::erase_if(order, [&](size_t a) { return !fragment.holds(a); });
  return order;
}

// Appends each atom reached that has exactly two ring bonds, with its two ring neighbours. Other
// atoms, such as fusion atoms with three ring bonds, end the path. `out` doubles as the visited
// set, so entries from earlier calls also stop the walk; `start` itself is not looked up and would
// be appended again.
void degree_two_ring_paths(const EmbeddedFragment& fragment, size_t start, std::vector<RingPathTriple>& out) {
  const model::TopologyBlock& t = fragment.topology();
  auto recorded = [&](size_t atom) {
    return std::any_of(out.begin(), out.end(), [&](const RingPathTriple& r) { return r.atom == atom; });
  };
  auto ring_neighbours = [&](size_t atom) {
    std::vector<size_t> r;
    for (const auto& entry : t.adjacency().neighbors(atom)) {
      if (fragment.mol->is_ring_bond(entry.bond.value)) r.push_back(entry.neighbor.value);
    }
    return r;
  };
  // An explicit stack in place of recursion; `stage` counts the ring
  // neighbours already descended into.
  struct Frame {
    size_t a;
    size_t n0;
    size_t n1;
    int stage;
  };
  std::vector<Frame> walk;
  auto enter = [&](size_t atom) {
    const std::vector<size_t> r = ring_neighbours(atom);
    if (r.size() != 2) return;
    out.push_back({atom, r[0], r[1]});
    walk.push_back({atom, r[0], r[1], 0});
  };
  enter(start);
  while (!walk.empty()) {
    Frame& f = walk.back();
    if (f.stage == 0) {
      // The stage is advanced before `enter`, which may grow `walk` and leave `f` dangling; the
      // `continue` then fetches the top frame afresh. If `enter` pushed nothing, this same frame
      // resumes with its second neighbour.
      f.stage = 1;
      if (!recorded(f.n0)) {
        enter(f.n0);
        continue;
      }
    }
    if (f.stage == 1) {
      f.stage = 2;
      const size_t next = f.n1;
      if (!recorded(next)) {
        enter(next);
        continue;
      }
    }
    walk.pop_back();
  }
}

}  // namespace brevantis::depict
