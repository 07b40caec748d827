#pragma once

// Conjugation perception: which bonds take part in a pi system.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "core/conjugation_errors.hpp"
#include "core/valence.hpp"
#include "model/topology.hpp"

namespace brevantis::core {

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
                                                                   const ValenceCache& valences);

std::expected<std::vector<ConjugationAtomInfo>, ConjugationError> conjugation_atom_info(
    valence::TopologyRef topology, const ValenceCache& valences);

// Sets the flags of the bonds conjugated around every eligible centre of two
// or three connections; flags already set stay set.
std::expected<void, ConjugationError> mark_conjugated_bonds(const model::Adjacency& adjacency,
                                                            std::span<const ConjugationAtomInfo> atoms,
                                                            std::span<const model::Bond> bonds,
                                                            std::vector<bool>& flags);

bool has_conjugated_bond(valence::TopologyRef topology, size_t atom);

}  // namespace conjugation

namespace sanitize {

// The SetConjugation step: writes every bond's conjugated flag.
std::expected<model::TopologyBlock, ConjugationError> set_conjugation_step(model::TopologyBlock topology,
                                                                           const ValenceCache& valences);

}  // namespace sanitize
}  // namespace brevantis::core
