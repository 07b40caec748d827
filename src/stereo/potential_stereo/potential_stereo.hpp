#pragma once

// Every atom and bond of a molecule that can carry stereochemistry, whether
// its stereo is given, and given configurations re-expressed relative to
// topological ranks. Candidates come from the local rules; candidates whose
// neighbours cannot be told apart are dropped in rounds of ranking until a
// round changes nothing.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "stereo/potential_stereo/potential_stereo_errors.hpp"
#include "stereo/potential_stereo/potential_stereo_info.hpp"
#include "stereo/potential_stereo/ring_stereo.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::stereo::potential_stereo {

struct PotentialStereoParams {
  bool clean = false;
  bool flag_possible = true;
  bool allow_nontetrahedral = true;
  bool operator==(const PotentialStereoParams&) const = default;
};

struct PotentialStereoResult {
  // Stereo atoms in atom order, then stereo bonds in bond order.
  std::vector<PotentialStereoInfo> stereo;
  std::vector<uint32_t> atom_ranks;
  std::vector<RingStereoRelation> ring_relations;
  // Present only when cleaning was asked for.
  std::optional<model::TopologyBlock> cleaned_molecule;
  bool operator==(const PotentialStereoResult&) const = default;
};

// The per-call labels and flags that the ring counting and the refinement
// share and change.
struct PotentialStereoState {
  // Three words per atom: element, isotope and charge; the stereo code;
  // degree and, for dummy atoms, the map number.
  std::vector<std::array<uint64_t, 3>> atom_invariants;
  std::vector<std::string> bond_symbols;
  std::vector<bool> marked_atoms, possible_atoms, confirmed_atoms;
  std::vector<bool> marked_bonds, possible_bonds, confirmed_bonds;
  std::vector<uint32_t> atom_ring_counts, bond_ring_counts;
};

// Adds to the ring counts of atoms and bonds whose stereo only exists
// together with other ring atoms; null possible sets leave possible atoms
// and bonds out.
void count_ring_stereo(const model::TopologyBlock& topology, const rings::RingInfo& rings,
                       PotentialStereoState& state, const std::vector<bool>* possible_atoms,
                       const std::vector<bool>* possible_bonds);

struct RefinedStereo {
  std::vector<PotentialStereoInfo> rows;
  std::vector<uint32_t> ranks;
};

std::expected<RefinedStereo, PotentialStereoError> refine_stereo(const model::TopologyBlock& topology,
                                                                 const valence::ValenceCache& valences,
                                                                 const rings::RingInfo& rings,
                                                                 bool allow_nontetrahedral,
                                                                 PotentialStereoState& state);

// `rings` must hold ring families of `topology`; `valences` one explicit
// valence and implicit hydrogen count per atom. The topology is not changed.
std::expected<PotentialStereoResult, PotentialStereoError> find_potential_stereo(
    const model::TopologyBlock& topology, const valence::ValenceCache& valences, const rings::RingInfo& rings,
    const PotentialStereoParams& params);

}  // namespace brevantis::stereo::potential_stereo
