#pragma once

// Conjugation perception: which bonds take part in a pi system.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "aromaticity/conjugation_errors.hpp"
#include "containers/pod_buffer.hpp"
#include "model/topology.hpp"
#include "model/topology_field_rows.hpp"
#include "valence/valence.hpp"

namespace brevantis::aromaticity {

// Whether an atom can take part in a pi system, and its neighbours plus
// hydrogens (0 when it cannot).
struct ConjugationAtomInfo {
  bool eligible = false;
  uint32_t total_degree = 0;

  friend bool operator==(const ConjugationAtomInfo&, const ConjugationAtomInfo&) = default;
};

inline void debug_fmt(DebugWriter& w, const ConjugationAtomInfo& i) {
  debug_record(w, "ConjugationAtomInfo", "eligible", i.eligible, "total_degree", i.total_degree);
}

namespace conjugation {

// One conjugated flag per bond; the topology is not changed.
std::expected<std::vector<bool>, ConjugationError> set_conjugation(valence::TopologyRef topology,
                                                                   const valence::ValenceCache& valences);

std::expected<std::vector<ConjugationAtomInfo>, ConjugationError> conjugation_atom_info(
    valence::TopologyRef topology, const valence::ValenceCache& valences);

// Sets the flags of the bonds conjugated around every eligible centre of two
// or three connections; flags already set stay set.
std::expected<void, ConjugationError> mark_conjugated_bonds(const model::Adjacency& adjacency,
                                                            std::span<const ConjugationAtomInfo> atoms,
                                                            std::span<const model::Bond> bonds,
                                                            std::vector<bool>& flags);

bool has_conjugated_bond(valence::TopologyRef topology, size_t atom);

// Whether `conjugate_and_hybridize_ordinary_atoms` serves the molecule: every bond
// has an order from single to aromatic, every element has a valence list
// and an outer electron count, and the table holds an ordinary value for
// every atom. Neither step can then fail. The one-pass step makes these
// tests on its own reads; this is the reference its tests compare with.
bool ordinary_atoms_throughout(const model::TopologyBlock& topology, const valence::ValenceCache& valences);

// The tests `ordinary_atoms_throughout` makes of each bond and each atom, for a
// caller that visits them anyway (its tables sized to the atoms).
// `decidable` is `element_decidable()`: whether the element has a valence
// list and an outer electron count. Valences up to kOrdinaryValence are far
// below any that could overflow the sums the eligibility test forms. A bond
// of an order from single to aromatic counts in the degree at both ends, by
// conjugation and hybridization alike.
const std::array<bool, 256>& element_decidable();
inline constexpr int32_t kOrdinaryValence = 1 << 20;
inline bool ordinary_bond_order(model::BondOrder order) {
  const auto code = static_cast<uint8_t>(order);
  return code >= 1 && code <= 12;
}
inline bool ordinary_atom(const std::array<bool, 256>& decidable, uint8_t element,
                             int32_t explicit_valence, int32_t implicit_hydrogens) {
  return decidable[element] & (static_cast<uint32_t>(explicit_valence) <= uint32_t{kOrdinaryValence}) &
         (static_cast<uint32_t>(implicit_hydrogens) <= uint32_t{kOrdinaryValence});
}

}  // namespace conjugation

// The SetConjugation step: writes every bond's conjugated flag.
std::expected<model::TopologyBlock, ConjugationError> set_conjugation_step(model::TopologyBlock topology,
                                                                           const valence::ValenceCache& valences);

// The SetConjugation and SetHybridization steps together, in one pass over
// the atoms, for rows whose valence table is sized to the atoms and whose
// every bond passes `ordinary_bond_order`: when the atoms pass the rest of
// `aromaticity::conjugation::ordinary_atoms_throughout`, writes every bond's
// conjugated flag and every atom's hybridization as the two steps one after
// the other would, and returns true. Otherwise returns false, having
// written some of those fields: the two steps are then to be run, and they
// read neither. The atoms are tested on the pass's own reads. `scratch`
// holds one word per atom while it runs.
bool conjugate_and_hybridize_ordinary_atoms(model::TopologyFieldRows& rows,
                                            const valence::ValenceCache& valences,
                                            containers::detail::PodBuffer<uint32_t>& scratch);

}  // namespace brevantis::aromaticity
