/*
 * Draws each ring system of the molecule as one fragment. Rings are grouped by shared atoms; where
 * templates are allowed, a system is offered to them whole and then by its core, and what they
 * leave is built from regular polygons. From the core or one starting ring, the loop adds a ring
 * at a time: it picks one that shares atoms with the placed rings, moves its polygon onto the
 * common atoms and copies over the new atoms. Double-bond mending and the attachment points come
 * last, once the rings are joined.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "depict/layout_steps.hpp"

namespace brevantis::depict {

namespace {

using E = Coordinate2DLayoutError;
using Ring = std::vector<size_t>;

bool contains(const Ring& ring, size_t atom) { return std::find(ring.begin(), ring.end(), atom) != ring.end(); }

// Rings sharing an atom belong to one system; systems in the order of their
// first ring, rings in depth-first preorder.
std::vector<std::vector<Ring>> group_ring_systems(const rings::RingInfo& info) {
  const size_t count = info.num_rings();
  std::vector<Ring> all;
  for (size_t r = 0; r < count; ++r) {
    const auto row = info.atom_rings[r];
    all.emplace_back(row.begin(), row.end());
  }
  std::vector<std::vector<size_t>> adjacent(count);
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = i + 1; j < count; ++j) {
      // One common atom is enough, so spiro rings join a system just as fused ones do.
      if (std::any_of(all[i].begin(), all[i].end(), [&](size_t a) { return contains(all[j], a); })) {
        adjacent[i].push_back(j);
        adjacent[j].push_back(i);
      }
    }
  }
  std::vector<bool> visited(count, false);
  std::vector<std::vector<Ring>> systems;
  for (size_t start = 0; start < count; ++start) {
    if (visited[start]) continue;
    std::vector<Ring> system;
    std::vector<std::pair<size_t, size_t>> stack{{start, 0}};
    visited[start] = true;
    system.push_back(all[start]);
    while (!stack.empty()) {
      auto& [ring, next] = stack.back();
      if (next == adjacent[ring].size()) {
        stack.pop_back();
        continue;
      }
      // `next` is advanced before the push below, which may move the stack's storage and leave
      // `ring` and `next` dangling; neither is read after it.
      const size_t other = adjacent[ring][next++];
      if (visited[other]) continue;
      visited[other] = true;
      system.push_back(all[other]);
      stack.emplace_back(other, 0);
    }
    systems.push_back(std::move(system));
  }
  return systems;
}

// A regular polygon with sides of one bond length, with the ring's stereo
// double bonds turned to their configuration.
std::map<size_t, Point2D> ring_polygon(const model::TopologyBlock& t, const Ring& ring) {
  const size_t n = ring.size();
  const double theta = 2 * std::numbers::pi / static_cast<double>(n);
  // A side spans the angle theta, so its length is radius * sqrt(2 - 2 cos(theta)). For six atoms
  // cos(theta) is 0.5, the root is 1 and the radius equals the bond length.
  const double radius = kBondLength / std::sqrt(2 - 2 * std::cos(theta));
  std::map<size_t, Point2D> coords;
  for (size_t k = 0; k < n; ++k) {
    coords[ring[k]] = {radius * std::cos(static_cast<double>(k) * theta),
                       radius * std::sin(static_cast<double>(k) * theta)};
  }
  for (size_t k = 0; k < n; ++k) {
    const size_t a = ring[k], b = ring[(k + 1) % n], p = ring[(k + n - 1) % n];
    const auto row = t.adjacency().neighbors(a);
    const auto entry = std::find_if(row.begin(), row.end(), [&](const auto& e) { return e.neighbor.value == b; });
    if (entry == row.end()) continue;
    const model::Bond& bond = t.bonds()[entry->bond.value];
    if (bond.order != model::BondOrder::Double || bond.stereo < model::BondStereo::Z ||
        bond.stereo_atoms.size() != 2) {
      continue;
    }
    const bool in0 = contains(ring, bond.stereo_atoms[0].value);
    const bool in1 = contains(ring, bond.stereo_atoms[1].value);
    const bool opposite = bond.stereo == model::BondStereo::E || bond.stereo == model::BondStereo::Trans;
    // In a convex polygon the ring neighbours of a bond lie on one side of it, and outside
    // substituents belong on the other. An E bond with both stereo atoms in the ring is therefore
    // wrong as drawn, as is a Z bond with just one. Mirroring `a` across the line through its two
    // ring neighbours keeps both bond lengths.
    if (opposite ? in0 == in1 : in0 != in1) coords[a] = reflect_point(coords[a], coords[b], coords[p]);
  }
  return coords;
}

// Marks peripheral rings one at a time (a ring sharing one atom, or two
// bonded atoms, with the other unmarked rings); the unmarked rest is the
// system's core.
std::vector<size_t> template_core(const model::TopologyBlock& t, const std::vector<Ring>& system) {
  std::vector<bool> marked(system.size(), false);
  auto peripheral = [&](size_t r) {
    std::vector<size_t> shared;
    for (size_t o = 0; o < system.size(); ++o) {
      if (o == r || marked[o]) continue;
      for (const size_t a : system[r]) {
        if (!contains(system[o], a) || contains(shared, a)) continue;
        shared.push_back(a);
        if (shared.size() == 2) break;
      }
    }
    if (shared.size() == 1) return true;
    // Zero shared atoms count as no too: the last unmarked ring has no partner left, so the core
    // is never empty.
    if (shared.size() != 2) return false;
    const auto row = t.adjacency().neighbors(shared[0]);
    return std::any_of(row.begin(), row.end(), [&](const auto& e) { return e.neighbor.value == shared[1]; });
  };
  bool changed = true;
  while (changed) {
    changed = false;
    for (size_t r = 0; r < system.size(); ++r) {
      if (marked[r] || !peripheral(r)) continue;
      marked[r] = true;
      changed = true;
      // The scan starts over, as a removal can make an earlier ring peripheral. In a row of three
      // fused rings, listed end to end, the first goes, then the middle one, and the third stays
      // as the core.
      break;
    }
  }
  std::vector<size_t> core;
  for (size_t r = 0; r < system.size(); ++r) {
    if (!marked[r]) core.push_back(r);
  }
  return core;
}

}  // namespace

std::expected<std::vector<EmbeddedFragment>, E> embed_ring_systems(const std::shared_ptr<const LayoutMolecule>& mol,
                                                                   const Coordinate2DParams& params,
                                                                   const RingTemplateLibrary& library,
                                                                   bool* mended) {
  const model::TopologyBlock& t = mol->topology;
  std::vector<EmbeddedFragment> out;
  for (const std::vector<Ring>& system : group_ring_systems(mol->rings)) {
    const std::vector<size_t> system_atom_list = ring_atom_union(system);
    const size_t system_atoms = system_atom_list.size();
    size_t fixed_atoms = 0;
    if (params.coordinate_map) {
      for (const size_t a : system_atom_list) fixed_atoms += params.coordinate_map->contains(a) ? 1 : 0;
    }
    // Two or more mapped atoms turn templates off for this system, for the whole and the core
    // alike.
    const bool templates_allowed = params.use_ring_templates && fixed_atoms < 2;
    // A lone ring is tried only from nine atoms up.
    if (templates_allowed && (system.size() >= 2 || system.front().size() > 8)) {
      EmbeddedFragment whole(mol);
      if (BV_TRY(match_ring_template(whole, system_atom_list, library))) {
        BV_TRY(whole.refresh_attachment_points());
        out.push_back(std::move(whole));
        continue;
      }
    }
    std::vector<std::map<size_t, Point2D>> polygons;
    for (const Ring& ring : system) polygons.push_back(ring_polygon(t, ring));

    EmbeddedFragment fragment(mol);
    std::vector<size_t> done;
    if (templates_allowed) {
      const std::vector<size_t> core = template_core(t, system);
      // A core equal to the whole system was already tried above, and a single ring is left to its
      // polygon.
      if (core.size() >= 2 && core.size() < system.size()) {
        std::vector<Ring> core_rings;
        for (const size_t r : core) core_rings.push_back(system[r]);
        if (BV_TRY(match_ring_template(fragment, ring_atom_union(core_rings), library))) done = core;
      }
    }
    if (done.empty()) {
      // Start from the ring with the fewest substituted or fused atoms.
      size_t first = 0;
      size_t best_count = SIZE_MAX;
      for (size_t r = 0; r < system.size(); ++r) {
        const size_t branched = static_cast<size_t>(
            std::count_if(system[r].begin(), system[r].end(), [&](size_t a) { return mol->degree(a) > 2; }));
        // On a tie the larger ring wins; the SIZE_MAX start makes ring 0 the first candidate.
        if (branched < best_count || (branched == best_count && system[r].size() > system[first].size())) {
          first = r;
          best_count = branched;
        }
      }
      fragment.from_ring_coordinates(system[first], polygons[first]);
      done.push_back(first);
    }
    // The test counts atoms, not rings: a ring whose atoms all came in with others needs no
    // drawing of its own.
    while (fragment.atoms.size() < system_atoms) {
      std::vector<Ring> done_rings;
      for (const size_t r : done) done_rings.push_back(system[r]);
      const std::vector<size_t> done_atoms = ring_atom_union(done_rings);
      size_t chosen = system.size();
      std::vector<size_t> common;
      for (size_t r = 0; r < system.size(); ++r) {
        if (std::find(done.begin(), done.end(), r) != done.end()) continue;
        std::vector<size_t> shared;
        for (const size_t a : system[r]) {
          if (std::find(done_atoms.begin(), done_atoms.end(), a) != done_atoms.end()) shared.push_back(a);
        }
        if (shared.empty()) continue;
        // Two shared atoms end the search at once; otherwise the ring with the most wins, the
        // earliest on a tie. Shared counts 1, 3, 2 choose the third ring, and 1, 3, 3 the second.
        if (shared.size() == 2) {
          chosen = r;
          common = std::move(shared);
          break;
        }
        if (chosen == system.size() || shared.size() > common.size()) {
          chosen = r;
          common = std::move(shared);
        }
      }
      if (chosen == system.size()) break;
      const Ring& ring = system[chosen];
      // The shared atoms as one contiguous chain along the ring.
      size_t lead = 0;
      while (lead < common.size() && common[lead] == ring[lead]) ++lead;
      // `common` is in ring order, so a chain running over the ring's end comes out split: for
      // ring 1 2 3 4 5 6 and common atoms 1 2 6, `lead` is 2 and the rotation gives 6 1 2, whose
      // front and back are the ends of the chain.
      if (lead > 0 && lead < common.size()) std::rotate(common.begin(), common.begin() + lead, common.end());

      EmbeddedFragment piece(mol);
      piece.from_ring_coordinates(ring, polygons[chosen]);
      if (common.size() == 1) {
        piece.transform(BV_TRY(single_atom_transform(fragment, common[0], piece)));
      } else {
        piece.transform(BV_TRY(two_atom_transform(fragment, piece, common.front(), common.back())));
        BV_TRY(fragment.reflect_if_denser(piece, common.front(), common.back()));
        if (mended && clear_bridge_of_placed_atoms(fragment, piece, ring, common.size() == 2)) *mended = true;
      }
      for (auto& [atom, record] : piece.atoms) {
        auto it = fragment.atoms.find(atom);
        if (it == fragment.atoms.end()) {
          fragment.atoms.emplace(atom, record);
          continue;
        }
        // Atoms already placed keep their position. Their records are widened only when one or two
        // atoms are common; with a longer chain they stay as they are.
        const bool pin = common.size() <= 2 && (atom == common.front() || (common.size() == 2 && atom == common.back()));
        if (!pin) continue;
        EmbeddedAtom& mine = it->second;
        mine.angle += record.angle;
        // A neighbour that both records name gives way to the piece's other neighbour, so the pair
        // then brackets both rings: with 5 and 2 here and 5 and 9 in the piece, the result is 9
        // and 2.
        if (mine.nbr1 == record.nbr1) {
          mine.nbr1 = record.nbr2;
        } else if (mine.nbr1 == record.nbr2) {
          mine.nbr1 = record.nbr1;
        } else if (mine.nbr2 == record.nbr1) {
          mine.nbr2 = record.nbr2;
        } else if (mine.nbr2 == record.nbr2) {
          mine.nbr2 = record.nbr1;
        }
      }
      done.push_back(chosen);
    }
    if (mended && mend_ring_double_bonds(fragment)) *mended = true;
    BV_TRY(fragment.refresh_attachment_points());
    out.push_back(std::move(fragment));
  }
  return out;
}

}  // namespace brevantis::depict
