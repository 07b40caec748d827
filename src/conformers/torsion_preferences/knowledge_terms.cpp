/*
 * Adds fixed torsion terms for forced amide and ester paths and for flat small rings, and lists
 * the trigonal sp2 atoms for improper terms. All three functions write into the details held by
 * the MatchState, and the two torsion steps consult its per-bond `done` flags, so the order in
 * which they are called affects which bonds get a term.
 */
#include <string>

#include "conformers/conformers_errors.hpp"
#include "conformers/torsion_preferences/term_steps.hpp"
#include "diagnostics/fatal.hpp"

namespace brevantis::conformers::torsion_preferences {

namespace {

using model::Hybridization;

// Only the one-fold term has a weight, which gives a single minimum per turn; the signs of the
// zero-weight terms have no effect.
constexpr TorsionFourierTerms forced_terms(bool trans) {
  // Trans has its minimum at 180 degrees, cis at 0.
  return {{trans ? 1 : -1, 1, 1, 1, 1, 1}, {75.0, 0.0, 0.0, 0.0, 0.0, 0.0}};
}

// A two-fold term with its minima at 0 and 180 degrees.
constexpr TorsionFourierTerms kPlanarityTerms{{1, -1, 1, 1, 1, 1}, {0.0, 100.0, 0.0, 0.0, 0.0, 0.0}};

Hybridization hybridization_of(const model::TopologyBlock& topology, size_t atom) {
  return topology.atoms()[atom].properties.hybridization;
}

}  // namespace

std::expected<void, TorsionPreferencesError> add_forced_amide_ester_terms(MatchState& state) {
  for (const auto& record : state.details.forced_amide_ester_torsions) {
    // No value means the path was not forced; a stored false is a forced cis and goes on.
    if (!record.trans) continue;
    const auto& a = record.atoms;
    const auto bond = central_bond(state.topology, a[1], a[2]);
    if (!bond)
      return std::unexpected(TorsionPreferencesError::MissingCentralBond{"forced amide/ester", a[1], a[2]});
    if (state.claim(*bond)) continue;
    const std::array<int32_t, 4> atoms{stored_index(a[0]), stored_index(a[1]), stored_index(a[2]),
                                       stored_index(a[3])};
    // With all four atoms held fixed the torsion cannot change, so a term would do nothing.
    if (state.all_constrained(atoms)) continue;
    state.add_torsion(atoms, forced_terms(*record.trans));
  }
  return {};
}

void add_improper_atoms(MatchState& state) {
  const auto& topology = state.topology;
  for (size_t atom = 0; atom < topology.atom_count(); ++atom) {
    const uint8_t element = topology.atoms()[atom].element;
    if (element != 6 && element != 7 && element != 8) continue;
    if (hybridization_of(topology, atom) != Hybridization::Sp2) continue;
    const auto neighbors = topology.adjacency().neighbors(atom);
    if (neighbors.size() != 3) continue;
    bool sp2_oxygen = false;
    for (const auto& e : neighbors) {
      const size_t other = e.neighbor.value;
      sp2_oxygen |=
          topology.atoms()[other].element == 8 && hybridization_of(topology, other) == Hybridization::Sp2;
    }
    const int32_t flag = element == 6 && sp2_oxygen ? 1 : 0;
    // The centre goes second, between its first and second neighbour. A carbonyl carbon gets flag
    // 1; an amide nitrogen gets 0, whatever it is bonded to.
    state.details.improper_atoms.push_back({stored_index(neighbors[0].neighbor.value), stored_index(atom),
                                            stored_index(neighbors[1].neighbor.value),
                                            stored_index(neighbors[2].neighbor.value), element, flag});
  }
}

void add_small_ring_planarity_terms(MatchState& state) {
  for (const auto ring : state.rings.atom_rings) {
    const size_t size = ring.size();
    // Below four atoms the path would wrap onto itself: in a three-membered ring ring[(p + 3) % 3]
    // is ring[p] again.
    if (size < 4 || size > 6) continue;
    for (size_t p = 0; p < size; ++p) {
      // As p runs round the ring, each ring bond is the central one once. For size 5 and p = 3 the
      // path takes positions 3, 4, 0, 1.
      const std::array<size_t, 4> path{ring[p], ring[(p + 1) % size], ring[(p + 2) % size],
                                       ring[(p + 3) % size]};
      const auto bond = central_bond(state.topology, path[1], path[2]);
      if (!bond) fatal("ring atom sequence must have a central bond");
      // Skips a bond that an earlier ring or claim has marked, so a bond fused between two flat
      // rings gets this term once.
      if (state.done[*bond]) continue;
      bool planar = true;
      // One atom of another hybridization rules out only the paths through it, not the whole ring.
      for (size_t a : path) planar &= hybridization_of(state.topology, a) == Hybridization::Sp2;
      if (!planar) continue;
      state.done[*bond] = 1;
      state.add_torsion(
          {stored_index(path[0]), stored_index(path[1]), stored_index(path[2]), stored_index(path[3])},
          kPlanarityTerms);
    }
  }
}

}  // namespace brevantis::conformers::torsion_preferences
