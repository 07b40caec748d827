/*
 * Keeps the per-bond record of which torsions may still be added. The bonds of bridged rings are
 * found once at construction, claim folds them into the `done` flags when a bond is asked about,
 * and add_torsion appends the accepted terms to the details. The free functions look up the
 * central bond of a path and narrow atom indices for storage.
 */
#include "conformers/torsion_preferences/match_state.hpp"

#include <limits>

#include "diagnostics/fatal.hpp"

namespace brevantis::conformers::torsion_preferences {

MatchState::MatchState(const model::TopologyBlock& topology, const rings::RingInfo& rings,
                       EtkdgDetails& details)
    : topology(topology),
      rings(rings),
      details(details),
      excluded(bridged_ring_bonds(rings, topology.bond_count())),
      done(topology.bond_count(), 0) {}

// True means the bond must get no further term: it is already done, lies in a bridged ring or
// belongs to four or more rings. False changes nothing. Bonds beyond the end of bond_members count
// as uncrowded.
bool MatchState::claim(size_t bond) {
  const bool crowded = bond < rings.bond_members.size() && rings.bond_members[bond].size() >= 4;
  if (excluded[bond] || crowded) done[bond] = 1;
  return done[bond] != 0;
}

// An empty flag list means nothing is fixed, and an index outside the list counts as free.
bool MatchState::all_constrained(const std::array<int32_t, 4>& atoms) const {
  const auto& flags = details.constrained_atoms;
  if (flags.empty()) return false;
  for (int32_t a : atoms) {
    if (a < 0 || static_cast<size_t>(a) >= flags.size() || flags[a] == 0) return false;
  }
  return true;
}

// Two parallel lists: entry i of one belongs to entry i of the other, so they must grow together.
void MatchState::add_torsion(const std::array<int32_t, 4>& atoms, const TorsionFourierTerms& terms) {
  details.exp_torsion_atoms.push_back(atoms);
  details.exp_torsion_angles.push_back(terms);
}

// Two shared bonds mark a bridge. The five-membered rings of norbornane share two and are
// excluded; the rings of naphthalene share one and are not.
std::vector<uint8_t> bridged_ring_bonds(const rings::RingInfo& rings, size_t bond_count) {
  constexpr size_t kSmallRing = 8;
  std::vector<uint8_t> excluded(bond_count, 0);
  // Per bond, the last ring i whose bonds were marked (ring index + 1).
  std::vector<size_t> in_ring(bond_count, 0);
  const auto& ring_bonds = rings.bond_rings;
  for (size_t i = 0; i < ring_bonds.size(); ++i) {
    const auto ring_i = ring_bonds[i];
    // Storing i + 1 keeps 0 for unmarked and makes marks of earlier rings stale by themselves, so
    // nothing has to be cleared between rings.
    for (size_t b : ring_i) in_ring[b] = i + 1;
    for (size_t j = i + 1; j < ring_bonds.size(); ++j) {
      const auto ring_j = ring_bonds[j];
      if (ring_i.size() > kSmallRing && ring_j.size() > kSmallRing) continue;
      size_t shared = 0;
      for (size_t b : ring_j) {
        if (in_ring[b] == i + 1 && ++shared == 2) break;
      }
      if (shared < 2) continue;
      // Of a small and a large ring only the small one is excluded.
      if (ring_i.size() <= kSmallRing)
        for (size_t b : ring_i) excluded[b] = 1;
      if (ring_j.size() <= kSmallRing)
        for (size_t b : ring_j) excluded[b] = 1;
    }
  }
  return excluded;
}

std::optional<size_t> central_bond(const model::TopologyBlock& topology, uint64_t a2, uint64_t a3) {
  const size_t n = topology.atom_count();
  // An index out of range gives the same empty result as two unbonded atoms; the callers decide
  // how serious that is.
  if (a2 >= n || a3 >= n) return std::nullopt;
  const auto bond = topology.bond_between(AtomId(static_cast<size_t>(a2)), AtomId(static_cast<size_t>(a3)));
  if (!bond) return std::nullopt;
  return bond->value;
}

int32_t stored_index(uint64_t atom) {
  // Stops here because the cast would otherwise store a negative index.
  if (atom > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
    fatal("torsion atom index exceeds the signed 32-bit range");
  return static_cast<int32_t>(atom);
}

}  // namespace brevantis::conformers::torsion_preferences
