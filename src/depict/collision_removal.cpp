/*
 * Moves atoms of a laid-out fragment to undo collisions, which are atoms too close together or
 * bonds that cross. Four passes work on the same fragment: flipping sides about bonds and spiro
 * atoms, turning single atoms, shortening bonds or pulling in ring atoms, and opening angles along
 * the path between two atoms. They change positions in place while the topology stays as it is, so
 * one distance table serves a whole pass. Apart from the single sweep that turns atoms, they
 * search again after a move and stop after a fixed number of rounds. An error leaves earlier moves
 * standing.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <set>

#include "depict/graph_distances.hpp"
#include "depict/layout_steps.hpp"
#include "paths/components.hpp"
#include "paths/path_errors.hpp"

namespace brevantis::depict {

namespace {

using E = Coordinate2DLayoutError;

std::expected<std::vector<size_t>, E> path_between(const LayoutMolecule& mol, size_t a, size_t b) {
  auto p = paths::shortest_path(mol.topology, a, b);
  if (!p) return std::unexpected(E(E::GraphPath{std::move(p).error()}));
  return std::move(*p);
}

std::optional<size_t> bond_between(const model::TopologyBlock& t, size_t a, size_t b) {
  for (const auto& entry : t.adjacency().neighbors(a)) {
    if (entry.neighbor.value == b) return entry.bond.value;
  }
  return std::nullopt;
}

// Relies on the order of the enumerators: whatever sorts before Double counts as single.
bool single_chain_bond(const LayoutMolecule& mol, size_t bond) {
  return mol.topology.bonds()[bond].order < model::BondOrder::Double && !mol.is_ring_bond(bond);
}

std::expected<size_t, E> only_neighbour(const model::TopologyBlock& t, size_t atom) {
  const auto row = t.adjacency().neighbors(atom);
  if (row.size() != 1) return std::unexpected(E(E::NotEnoughEmbeddedNeighbors{atom, row.size()}));
  return row[0].neighbor.value;
}

bool any_collision(size_t, size_t) { return true; }

// How many collisions a search finds, and the first of them that `keep`
// lets through.
struct CollisionTally {
  std::optional<std::pair<size_t, size_t>> first;
  size_t count = 0;
};

CollisionTally tally_collisions(const EmbeddedFragment& fragment, GraphDistances& distances, bool check_bonds,
                                bool include_bonded,
                                const std::function<bool(size_t, size_t)>& keep = any_collision) {
  CollisionTally out;
  // The visitor returns true throughout so that the search runs to its end; `keep` limits which
  // pair becomes `first`, while `count` takes in the refused pairs too.
  fragment.visit_collisions(distances, check_bonds, include_bonded, [&](size_t a, size_t b) {
    if (!out.first && keep(a, b)) out.first = std::pair{a, b};
    ++out.count;
    return true;
  });
  return out;
}

// The collision after the first `skip` of those that `keep` lets through,
// in the order of the search.
std::optional<std::pair<size_t, size_t>> collision_at(const EmbeddedFragment& fragment,
                                                      GraphDistances& distances, bool check_bonds,
                                                      bool include_bonded, size_t skip,
                                                      const std::function<bool(size_t, size_t)>& keep) {
  std::optional<std::pair<size_t, size_t>> out;
  fragment.visit_collisions(distances, check_bonds, include_bonded, [&](size_t a, size_t b) {
    if (!keep(a, b)) return true;
    // Pairs that `keep` refuses do not use up `skip`: with skip 2, the third accepted pair is
    // returned and the search ends there.
    if (skip > 0) {
      --skip;
      return true;
    }
    out = std::pair{a, b};
    return false;
  });
  return out;
}

// Turns the atom (or atoms) of one collision on a neighbour, by whether
// each is terminal and fixed.
LayoutResult open_angle_at(EmbeddedFragment& fragment, GraphDistances& distances, size_t a, size_t b) {
  const LayoutMolecule& mol = *fragment.mol;
  const model::TopologyBlock& t = mol.topology;
  // The neighbour of `atom` topologically closest to `target`.
  auto closest_neighbour = [&](size_t atom, size_t target) {
    std::optional<size_t> best;
    for (const auto& entry : t.adjacency().neighbors(atom)) {
      const size_t x = entry.neighbor.value;
      if (!best || distances.between(target, x) < distances.between(target, *best)) best = x;
    }
    return best;
  };
  if (!fragment.holds(a)) return std::unexpected(E(E::AtomNotEmbedded{a}));
  if (!fragment.holds(b)) return std::unexpected(E(E::AtomNotEmbedded{b}));
  const size_t deg_a = mol.degree(a), deg_b = mol.degree(b);
  const bool fixed_a = fragment.atoms.at(a).fixed, fixed_b = fragment.atoms.at(b).fixed;
  // Kind 1 turns both atoms, kind 2 only a, kind 3 only b, and 0 neither. When both can turn, each
  // takes half the angle, 0.1222 radian or about 7 degrees, otherwise one takes all of 0.2444.
  int kind = 0;
  std::optional<size_t> pa, pb;
  if (deg_a <= 1 && !fixed_a) {
    if (deg_a == 1 && deg_b == 1 && !fixed_b) {
      kind = 1;
      pa = BV_TRY(only_neighbour(t, a));
      pb = BV_TRY(only_neighbour(t, b));
    } else if (deg_a == 1 && !(deg_b == 0 && !fixed_b)) {
      kind = 2;
      pa = BV_TRY(only_neighbour(t, a));
      pb = closest_neighbour(b, *pa);
    } else {
      kind = 3;
    }
  } else if (deg_b <= 1 && !fixed_b) {
    kind = 3;
  }
  if (kind == 3) {
    pb = BV_TRY(only_neighbour(t, b));
    pa = closest_neighbour(a, *pb);
  }
  // An atom without neighbours gives no turning centre; it keeps its place.
  if (kind == 0 || !pa || !pb) return {};
  const Point2D p = fragment.atoms.at(*pa).loc, q = fragment.atoms.at(*pb).loc, r = fragment.atoms.at(a).loc;
  // The sign tells on which side of the line from pa to pb atom a lies. With pa (0,0), pb (1,0)
  // and a at (0.5,1) the test is 0 > 1, so the sign is 1; at (0.5,-1) it is -1. The two atoms get
  // opposite signs so that they swing apart.
  const double sign = (q.y - p.y) * (r.x - p.x) > (q.x - p.x) * (r.y - p.y) ? -1.0 : 1.0;
  auto turn = [&](size_t atom, size_t centre, double angle) {
    EmbeddedAtom& rec = fragment.atoms.at(atom);
    rec.loc = rotate_about(rec.loc, fragment.atoms.at(centre).loc, angle);
  };
  if (kind == 1) {
    turn(a, *pa, sign * 0.1222);
    turn(b, *pb, -sign * 0.1222);
  } else if (kind == 2) {
    turn(a, *pa, sign * 0.2444);
  } else {
    turn(b, *pb, -sign * 0.2444);
  }
  return {};
}

}  // namespace

std::vector<bool> spiro_centres(const LayoutMolecule& mol) {
  const model::TopologyBlock& t = mol.topology;
  std::vector<bool> out(t.atom_count(), false);
  for (size_t a = 0; a < t.atom_count(); ++a) {
    const auto row = t.adjacency().neighbors(a);
    const auto member = mol.rings.atom_rings_of(a);
    if (row.size() != 4 || member.size() != 2) continue;
    const auto r0 = mol.rings.atom_rings[member[0]];
    const auto r1 = mol.rings.atom_rings[member[1]];
    auto in = [](auto ring, size_t x) { return std::find(ring.begin(), ring.end(), x) != ring.end(); };
    // The centre itself is counted, so 1 means that the rings meet in this atom alone; rings fused
    // on a bond share at least 2 and are passed over.
    const size_t shared =
        static_cast<size_t>(std::count_if(r0.begin(), r0.end(), [&](size_t x) { return in(r1, x); }));
    if (shared != 1) continue;
    size_t in0 = 0, in1 = 0;
    bool ok = true;
    for (const auto& entry : row) {
      const bool a0 = in(r0, entry.neighbor.value), a1 = in(r1, entry.neighbor.value);
      // A neighbour in both rings or in neither rules the atom out; the four must split two and
      // two.
      if (a0 == a1) ok = false;
      in0 += a0;
      in1 += a1;
    }
    out[a] = ok && in0 == 2 && in1 == 2;
  }
  return out;
}

// Works on the first collision of the latest search for up to 15 rounds. A round keeps at most one
// move, trying the bonds on the path first and the spiro atoms on it only when no bond flip
// helped.
LayoutResult remove_collisions_bond_flip(EmbeddedFragment& fragment) {
  const LayoutMolecule& mol = *fragment.mol;
  const std::vector<bool> spiro = spiro_centres(mol);
  GraphDistances distances(mol.topology);
  std::map<size_t, int> bond_flips, spiro_flips;
  CollisionTally collisions = tally_collisions(fragment, distances, true, true);
  for (int iteration = 0; iteration < 15 && collisions.first; ++iteration) {
    const auto [a, b] = *collisions.first;
    const size_t count = collisions.count;
    const double density = fragment.total_density();
    const std::vector<size_t> path = BV_TRY(path_between(mol, a, b));
    std::vector<size_t> candidates;
    if (path.size() >= 4) {
      // Leaves out the path's two end bonds: an end atom lies on the axis of its own bond, so
      // mirroring about it would not change the pair's distance. A path of 5 atoms offers the
      // bonds at positions 1-2 and 2-3.
      for (size_t i = 1; i + 2 < path.size(); ++i) {
        const auto bond = bond_between(mol.topology, path[i], path[i + 1]);
        if (bond && single_chain_bond(mol, *bond)) candidates.push_back(*bond);
      }
    }
    // Accepts a move that removes collisions, or keeps their number and
    // lowers the crowding.
    auto verdict = [&]() {
      // 2 means fewer collisions, 1 the same number with less crowding, 0 no gain. The callers use
      // the difference to decide whether the bond or spiro atom may be flipped again.
      const size_t now = tally_collisions(fragment, distances, true, true).count;
      const double d = fragment.total_density();
      if (now < count) return 2;
      if (now == count && d < density) return 1;
      return 0;
    };
    bool accepted = false;
    for (const size_t bond : candidates) {
      int& flips = bond_flips[bond];
      // A bond is tried in at most three rounds, failed tries included. A flip that removes a
      // collision sets the count to 3 at once, so that later rounds do not turn it back.
      if (flips > 2) continue;
      ++flips;
      for (const bool end : {true, false}) {
        BV_TRY(fragment.flip_about_bond(bond, end));
        const int v = verdict();
        if (v > 0) {
          if (v == 2) flips = 3;
          accepted = true;
          break;
        }
        // Undoes the rejected flip by repeating it, which needs the flip to be its own inverse;
        // otherwise the next try would start from changed positions.
        BV_TRY(fragment.flip_about_bond(bond, end));
      }
      if (accepted) break;
    }
    if (!accepted) {
      for (const size_t s : path) {
        if (!spiro[s]) continue;
        // Unlike for bonds, a rejected spiro flip costs nothing here; the count rises only when a
        // flip is kept.
        int& flips = spiro_flips[s];
        if (flips > 2) continue;
        fragment.flip_spiro_side(s);
        const int v = verdict();
        if (v == 2) {
          flips = 3;
          break;
        }
        if (v == 1) {
          ++flips;
          break;
        }
        fragment.flip_spiro_side(s);
      }
    }
    collisions = tally_collisions(fragment, distances, true, true);
  }
  return {};
}

LayoutResult remove_collisions_open_angles(EmbeddedFragment& fragment) {
  GraphDistances distances(fragment.mol->topology);
  LayoutResult result;
  // Atoms move while the search is running. Stopping at the first failure keeps its error in
  // `result`, which a later success would overwrite.
  fragment.visit_collisions(distances, false, true, [&](size_t a, size_t b) {
    result = open_angle_at(fragment, distances, a, b);
    return result.has_value();
  });
  return result;
}

LayoutResult remove_collisions_shorten_bonds(EmbeddedFragment& fragment) {
  const LayoutMolecule& mol = *fragment.mol;
  GraphDistances distances(mol.topology);
  // The collisions of the latest search passed over, both of their atoms
  // fixed.
  size_t passed = 0;
  // A pair passed over because both atoms are fixed also uses up one of the 15 rounds.
  for (int iteration = 0; iteration < 15; ++iteration) {
    const auto next = collision_at(fragment, distances, false, true, passed, any_collision);
    if (!next) break;
    const auto [x, y] = *next;
    if (!fragment.holds(x)) return std::unexpected(E(E::AtomNotEmbedded{x}));
    if (!fragment.holds(y)) return std::unexpected(E(E::AtomNotEmbedded{y}));
    const bool fixed_x = fragment.atoms.at(x).fixed, fixed_y = fragment.atoms.at(y).fixed;
    if (fixed_x && fixed_y) {
      ++passed;
      continue;
    }
    // `first` is never a fixed atom: a fixed x gives way to y, and the case of both fixed has been
    // left above. That is why the shortening below checks `fixed` for `second` alone. If both can
    // move, the higher degree goes first, and x on a tie.
    const bool x_first = !fixed_x && (fixed_y || mol.degree(x) >= mol.degree(y));
    const size_t first = x_first ? x : y, second = x_first ? y : x;
    const std::vector<size_t> path = BV_TRY(path_between(mol, first, second));
    bool all_ring = true;
    for (size_t i = 0; i + 1 < path.size(); ++i) {
      const auto bond = bond_between(mol.topology, path[i], path[i + 1]);
      if (bond && !mol.is_ring_bond(*bond)) all_ring = false;
    }
    if (!all_ring) {
      if (mol.degree(first) == 1) BV_TRY(fragment.shorten_terminal_bond(first));
      if (mol.degree(second) == 1 && !fragment.atoms.at(second).fixed) {
        BV_TRY(fragment.shorten_terminal_bond(second));
      }
    } else {
      std::vector<RingPathTriple> triples;
      degree_two_ring_paths(fragment, first, triples);
      // The second atom's ring paths serve only as a fallback when the first atom has none.
      if (triples.empty()) degree_two_ring_paths(fragment, second, triples);
      // Moves are gathered before any is applied, so that every midpoint comes from the positions
      // before this round. An atom found in several triples gets the sum of its moves.
      std::vector<std::pair<size_t, Point2D>> moves;
      for (const RingPathTriple& tr : triples) {
        const auto t_it = fragment.atoms.find(tr.atom);
        const auto w_it = fragment.atoms.find(tr.first);
        const auto z_it = fragment.atoms.find(tr.second);
        if (t_it == fragment.atoms.end() || w_it == fragment.atoms.end() || z_it == fragment.atoms.end())
          continue;
        if (t_it->second.fixed) continue;
        const Point2D towards = (w_it->second.loc + z_it->second.loc) * 0.5 - t_it->second.loc;
        const double len = towards.length();
        if (len < 1e-16) return std::unexpected(E(E::CoincidentPoints{}));
        // The shift is 0.7 long whatever the distance: for `towards` (0, 1.4) the factor is 0.5
        // and the move (0, 0.7). The length check above keeps the division from a zero length.
        moves.emplace_back(tr.atom, towards * (0.7 / len));
      }
      for (const auto& [atom, move] : moves) fragment.atoms.at(atom).loc = fragment.atoms.at(atom).loc + move;
    }
    // Positions may have changed, so the old count of passed pairs no longer fits the next search.
    passed = 0;
  }
  return {};
}

// Widens the angles at the inner atoms of the path between two colliding atoms, a small step per
// round, and takes the whole round back if it leaves more collisions than before.
LayoutResult remove_collisions_path_angles(EmbeddedFragment& fragment) {
  const LayoutMolecule& mol = *fragment.mol;
  GraphDistances distances(mol.topology);
  using Key = std::pair<size_t, size_t>;
  // Puts the smaller index first, so that (7,3) and (3,7) are the same pair.
  auto key_of = [](size_t a, size_t b) { return Key{std::min(a, b), std::max(a, b)}; };
  std::set<Key> exhausted;
  // For each pair, the radians already opened at each atom of its path.
  std::map<Key, std::map<size_t, double>> opened;
  // The collisions worked on are those of the latest search whose pairs
  // were not exhausted when it ran, less the first `passed` of them.
  std::set<Key> exhausted_then;
  size_t passed = 0;
  // Tests the set as it was at the search, not the live one, because `passed` counts within that
  // list. With fresh pairs A, B, C and A just exhausted, skipping one gives B; the live set would
  // already lack A, and the skip would land on C.
  const auto fresh = [&](size_t a, size_t b) { return !exhausted_then.contains(key_of(a, b)); };
  // Atoms too close, or crossing bonds when no atoms are: which search, how
  // many it finds and the first fresh one.
  struct Search {
    bool bonds = false;
    CollisionTally found;
  };
  auto search = [&]() {
    exhausted_then = exhausted;
    Search s{false, tally_collisions(fragment, distances, false, false, fresh)};
    // The count includes exhausted pairs, so crossing bonds are not looked at while any two atoms
    // are still too close.
    if (s.found.count == 0) s = {true, tally_collisions(fragment, distances, true, false, fresh)};
    return s;
  };
  Search latest = search();
  auto next_collision = [&]() {
    if (passed == 0) return latest.found.first;
    return collision_at(fragment, distances, latest.bonds, false, passed, fresh);
  };
  size_t last_count = latest.found.count;
  constexpr double kStep = 0.0873;
  for (int iteration = 0; iteration < 20; ++iteration) {
    const auto next = next_collision();
    if (!next) break;
    const auto [a, b] = *next;
    const Key key = key_of(a, b);
    const std::vector<size_t> path = BV_TRY(path_between(mol, a, b));
    // Without an inner atom there is no angle to open.
    if (path.size() < 3) {
      exhausted.insert(key);
      ++passed;
      continue;
    }
    for (const size_t atom : path) {
      // The whole path is checked before anything moves, so this error leaves the round's
      // positions untouched.
      if (!fragment.holds(atom)) return std::unexpected(E(E::AtomNotEmbedded{atom}));
    }
    std::map<size_t, Point2D> saved;
    for (const auto& [atom, rec] : fragment.atoms) saved[atom] = rec.loc;
    const size_t before = last_count;
    bool turned = false;
    auto& angles = opened[key];
    for (size_t i = 1; i + 1 < path.size(); ++i) {
      const size_t q = path[i - 1], p = path[i], r = path[i + 1];
      const auto pm = mol.rings.atom_rings_of(p);
      const bool one_ring = std::any_of(pm.begin(), pm.end(), [&](size_t ring) {
        const auto row = mol.rings.atom_rings[ring];
        auto in = [&](size_t x) { return std::find(row.begin(), row.end(), x) != row.end(); };
        return in(q) && in(r);
      });
      // An angle inside a ring cannot be opened by turning one side without tearing the ring.
      if (one_ring) continue;
      // The limit is three times the step, about 15 degrees per atom for this pair.
      if (angles[p] >= 0.2619) continue;
      const std::vector<size_t> side_q = side_atoms(fragment, q, p, r);
      const std::vector<size_t> side_r = side_atoms(fragment, r, p, q);
      // Sides that share an atom are joined elsewhere, so neither can turn on its own.
      if (std::any_of(side_q.begin(), side_q.end(),
                      [&](size_t x) { return std::find(side_r.begin(), side_r.end(), x) != side_r.end(); })) {
        continue;
      }
      auto has_fixed = [&](const std::vector<size_t>& side) {
        return std::any_of(side.begin(), side.end(), [&](size_t x) { return fragment.atoms.at(x).fixed; });
      };
      const bool fq = has_fixed(side_q), fr = has_fixed(side_r);
      if (fq && fr) continue;
      // A side with a fixed atom stays put; if neither has one, the smaller side turns, and r's
      // side on a tie.
      const bool turn_q = fr || (!fq && side_q.size() < side_r.size());
      const std::vector<size_t>& side = turn_q ? side_q : side_r;
      const size_t moving = turn_q ? q : r, staying = turn_q ? r : q;
      const Point2D centre = fragment.atoms.at(p).loc;
      const Point2D u = fragment.atoms.at(moving).loc - centre, v = fragment.atoms.at(staying).loc - centre;
      const double lengths = u.length() * v.length();
      if (lengths < 1e-8) continue;
      auto angle_between = [&](Point2D x) {
        return std::acos(std::clamp(x.dot(v) / (x.length() * v.length()), -1.0, 1.0));
      };
      const double theta0 = angle_between(u);
      double step = 0.0;
      // Tries both directions and takes the one that widens the angle. Near 180 degrees neither
      // does: from 178, a step of 5 gives 177 or 173, so the atom is left alone.
      if (angle_between(rotate_about(u, {}, kStep)) > theta0 + 1e-8) {
        step = kStep;
      } else if (angle_between(rotate_about(u, {}, -kStep)) > theta0 + 1e-8) {
        step = -kStep;
      } else {
        continue;
      }
      // The side turns as a rigid whole, so distances within it are kept.
      for (const size_t x : side) {
        EmbeddedAtom& rec = fragment.atoms.at(x);
        rec.loc = rotate_about(rec.loc, centre, step);
      }
      angles[p] += kStep;
      turned = true;
    }
    if (!turned) {
      exhausted.insert(key);
      ++passed;
      continue;
    }
    Search now = search();
    if (now.found.count > before) {
      // Restores all atoms, since several angles may have been turned in this round. The pair is
      // marked exhausted before the new search so that its snapshot leaves the pair out. Erasing
      // the entry also ends the life of the `angles` reference, which must not be used after this.
      for (auto& [atom, rec] : fragment.atoms) rec.loc = saved[atom];
      opened.erase(key);
      exhausted.insert(key);
      now = search();
    }
    last_count = now.found.count;
    latest = now;
    passed = 0;
  }
  return {};
}

}  // namespace brevantis::depict
