#pragma once

// A 64-bit key of a molecule that depends on its atoms, bonds and a ranking
// of its atoms, not on the order the atoms are stored in.

#include <cstdint>
#include <expected>
#include <span>

#include "fingerprints/hash/hash_errors.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::fingerprints::hash {

// One rank per atom; equal ranks are allowed. Ring membership enters only
// when `rings` is given.
std::expected<uint64_t, MoleculeHashError> molecular_hash(const model::TopologyBlock& topology,
                                                          const rings::RingInfo* rings,
                                                          std::span<const uint32_t> ranks);

}  // namespace brevantis::fingerprints::hash
