/*
 * Sets up fragments from known positions and folds overlapping ones together. For a coordinate
 * map, refresh_attachment_points first finds the atoms with unplaced neighbours, and
 * compute_neighbor_angles then derives their angles and normals from the positions, which is the
 * state add_non_ring_atom works from. Ring coordinates take a shorter way, as the ring order
 * itself gives the neighbours and the angle.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

#include "depict/embedded_fragment.hpp"

namespace brevantis::depict {

namespace {

using E = Coordinate2DLayoutError;

}  // namespace

std::expected<EmbeddedFragment, E> EmbeddedFragment::from_coordinate_map(
    std::shared_ptr<const LayoutMolecule> molecule, const std::map<size_t, Point2D>& coordinates) {
  EmbeddedFragment f(std::move(molecule));
  const size_t n = f.mol->atom_count();
  for (const auto& [atom, p] : coordinates) {
    if (atom >= n) return std::unexpected(E(E::AtomIndexOutOfRange{atom, n}));
    f.atoms.emplace(atom, EmbeddedAtom::fixed_at(p));
  }
  // The angles are computed only for the attachment points and from their `neighs`, so this call
  // has to come first.
  BV_TRY(f.refresh_attachment_points());
  BV_TRY(f.compute_neighbor_angles());
  return f;
}

// `ring` must be non-empty and list the atoms in order around the ring, with a position for each,
// as `at` throws on a missing one. Existing records are overwritten. `neighs` is left empty and
// attachment_points untouched, so refresh_attachment_points is still needed before growing.
void EmbeddedFragment::from_ring_coordinates(std::span<const size_t> ring,
                                             const std::map<size_t, Point2D>& coordinates) {
  // The angle of a regular polygon, 120 degrees for six atoms and 108 for five, used whatever the
  // actual coordinates are.
  const double interior = (1.0 - 2.0 / static_cast<double>(ring.size())) * kPi;
  for (size_t k = 0; k < ring.size(); ++k) {
    EmbeddedAtom& a = atoms[ring[k]];
    const bool kept_nbr2 = a.nbr2.has_value();
    const auto old_nbr2 = a.nbr2;
    a = EmbeddedAtom{};
    if (kept_nbr2) a.nbr2 = old_nbr2;
    a.loc = coordinates.at(ring[k]);
    a.angle = interior;
    // Adding the size before the modulo keeps the unsigned index from underflowing: for six atoms,
    // k = 0 gives position 5.
    a.nbr1 = ring[(k + ring.size() - 1) % ring.size()];
    if (k > 0) atoms[ring[k - 1]].nbr2 = ring[k];
  }
  atoms[ring.back()].nbr2 = ring.front();
}

LayoutResult EmbeddedFragment::refresh_attachment_points() {
  attachment_points.clear();
  for (auto& [atom, record] : atoms) BV_TRY(set_unplaced_neighbors(atom));
  // The loop collects the atoms by ascending index; ranking then decides the order in which they
  // are stored.
  attachment_points = BV_TRY(rank_atoms(topology(), attachment_points));
  return {};
}

LayoutResult EmbeddedFragment::compute_neighbor_angles() {
  for (const size_t a : attachment_points) {
    auto it = atoms.find(a);
    if (it == atoms.end()) return std::unexpected(E(E::AtomNotEmbedded{a}));
    EmbeddedAtom& rec = it->second;
    std::vector<size_t> placed;
    for (const auto& entry : topology().adjacency().neighbors(a)) {
      const size_t b = entry.neighbor.value;
      if (std::find(rec.neighs.begin(), rec.neighs.end(), b) != rec.neighs.end()) continue;
      // A neighbour that is neither waiting in `neighs` nor held means that `neighs` is out of
      // date.
      if (!holds(b)) return std::unexpected(E(E::AtomNotEmbedded{b}));
      placed.push_back(b);
    }
    if (placed.empty()) {
      rec.normal = {1.0, 0.0};
      rec.angle = -1.0;
    } else if (placed.size() == 1) {
      const Point2D d = atoms.at(placed[0]).loc - rec.loc;
      const double len = d.length();
      if (len < 1e-16) return std::unexpected(E(E::CoincidentPoints{}));
      rec.nbr1 = placed[0];
      // The angle stays unset, which sends the next placement through the normal. The normal
      // stands 90 degrees counterclockwise from the bond, matching the default `ccw` of true.
      rec.normal = Point2D{-d.y, d.x} * (1.0 / len);
    } else if (placed.size() == 2) {
      const Point2D u0 = atoms.at(placed[0]).loc - rec.loc, u1 = atoms.at(placed[1]).loc - rec.loc;
      const double l0 = u0.length(), l1 = u1.length();
      if (l0 < 1e-16 || l1 < 1e-16) return std::unexpected(E(E::CoincidentPoints{}));
      rec.nbr1 = placed[0];
      rec.nbr2 = placed[1];
      // The arc cosine gives 0 to 180 degrees without a side, so rot_dir stays as it is and
      // add_non_ring_atom picks the direction when it is 0. Clamping avoids a NaN when rounding
      // takes the cosine past 1.
      rec.angle = std::acos(std::clamp(u0.dot(u1) / (l0 * l1), -1.0, 1.0));
    } else {
      std::vector<std::pair<double, size_t>> by_angle;
      for (const size_t b : placed) {
        const Point2D d = atoms.at(b).loc - rec.loc;
        by_angle.emplace_back(std::atan2(d.y, d.x), b);
      }
      std::sort(by_angle.begin(), by_angle.end());
      std::vector<std::tuple<double, size_t, size_t>> gaps;
      for (size_t i = 0; i + 1 < by_angle.size(); ++i) {
        gaps.emplace_back(by_angle[i + 1].first - by_angle[i].first, by_angle[i].second, by_angle[i + 1].second);
      }
      // Closes the circle from the last bearing back to the first. Bearings of 0, 60 and 120
      // degrees give gaps of 60, 60 and 240.
      gaps.emplace_back(by_angle.front().first - by_angle.back().first + 2 * kPi, by_angle.back().second,
                        by_angle.front().second);
      std::sort(gaps.begin(), gaps.end());
      // A fused-ring atom opens its free sector away from its shared bonds,
      // but never into a sector narrower than a straight angle when a wider
      // one exists: that wider one is the open side of a drawn ring system
      // (a bridgehead of a template whose bridge is drawn outside), and
      // anything placed in the narrower one would land inside a ring.
      auto in_fusion = [&](size_t atom) { return mol->rings.atom_rings_of(atom).size() >= 2; };
      auto chosen = gaps.rbegin();
      if (std::get<0>(*chosen) <= kPi + 1e-9) {
        // Goes from the widest gap down; if each gap touches a fused-ring atom, the widest one
        // stays chosen.
        for (auto g = gaps.rbegin(); g != gaps.rend(); ++g) {
          if (!in_fusion(std::get<1>(*g)) && !in_fusion(std::get<2>(*g))) {
            chosen = g;
            break;
          }
        }
      }
      // The gap runs counterclockwise from nbr2 to nbr1, hence a rot_dir of 1. For the 240 degree
      // gap that starts at 120, the angle is 120 and a single remaining atom lands at 240.
      rec.nbr1 = std::get<2>(*chosen);
      rec.nbr2 = std::get<1>(*chosen);
      rec.angle = 2 * kPi - std::get<0>(*chosen);
      rec.rot_dir = 1;
    }
  }
  return {};
}

std::vector<size_t> ring_atom_union(std::span<const std::vector<size_t>> rings) {
  std::vector<size_t> out;
  for (const auto& ring : rings) {
    for (const size_t a : ring) {
      if (std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
    }
  }
  return out;
}

// Searches from the start of the list after each merge, because the atoms just gained may overlap
// a fragment that shared nothing before. Each round removes one entry, so the loop ends.
LayoutResult merge_overlapping_fragments(EmbeddedFragment& f, std::vector<EmbeddedFragment>& list,
                                         size_t& position) {
  while (true) {
    size_t found = list.size();
    std::vector<size_t> common;
    for (size_t i = 0; i < list.size() && found == list.size(); ++i) {
      if (list[i].done) continue;
      for (const auto& [atom, record] : f.atoms) {
        if (list[i].holds(atom)) common.push_back(atom);
      }
      if (!common.empty()) found = i;
    }
    if (found == list.size()) return {};
    BV_TRY(f.merge_with_common(list[found], common));
    for (const size_t atom : common) {
      auto it = f.atoms.find(atom);
      if (it == f.atoms.end()) return std::unexpected(E(E::AtomNotEmbedded{atom}));
      // `common` may have grown in the merge. Completed atoms are removed here because
      // set_unplaced_neighbors only ever adds attachment points.
      if (it->second.neighs.empty()) std::erase(f.attachment_points, atom);
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(found));
    // Keeps `position` on the same element: removing entry 1 turns 3 into 2, while a removal at or
    // after it changes nothing.
    if (found < position) --position;
  }
}

// `keys` is indexed by atom, not by neighbour position, so it must cover each neighbour's index.
// An atom out of range gives an empty result.
std::vector<size_t> ranked_neighbors(const model::TopologyBlock& topology, size_t atom,
                                     std::span<const int32_t> keys) {
  std::vector<size_t> out;
  if (atom >= topology.atom_count()) return out;
  for (const auto& entry : topology.adjacency().neighbors(atom)) out.push_back(entry.neighbor.value);
  std::stable_sort(out.begin(), out.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  return out;
}

}  // namespace brevantis::depict
