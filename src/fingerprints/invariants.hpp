#pragma once

// The per-atom and per-bond starting invariants of the circular
// environments.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "fingerprints/fingerprint_errors.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::fingerprints::invariants {

// Hash of (atomic number, total degree, total hydrogens, charge, mass
// difference[, 1 when in a ring]) per atom. `rings` may be null; it is needed
// only with ring membership and only for a molecule with atoms.
std::expected<void, MorganGeneratorError> connectivity_invariants(bool include_ring_membership,
                                                                  const model::TopologyBlock& topology,
                                                                  const valence::ValenceCache* valences,
                                                                  const rings::RingInfo* rings,
                                                                  std::vector<uint32_t>& out);

// The bond-order code, or 1 for every bond without bond types; with
// chirality a stereo double bond gets 120 + its stereo code.
void morgan_bond_invariants(bool use_bond_types, bool use_chirality, const model::TopologyBlock& topology,
                            std::vector<uint32_t>& out);

// One bit per built-in feature pattern an atom matches (features.cpp).
std::expected<void, MorganGeneratorError> feature_invariants(const model::TopologyBlock& topology,
                                                             const rings::RingInfo* rings,
                                                             const valence::ValenceCache* valences,
                                                             std::vector<uint32_t>& out);

}  // namespace brevantis::fingerprints::invariants
