#pragma once

// The MACCS structural keys: 166 yes/no questions about a molecule (does it
// hold tin, a four-membered ring, more than three oxygens, two fragments),
// answered by pattern match counts and by element, aromatic-ring and
// component passes.

#include <cstdint>
#include <expected>

#include "fingerprints/maccs/maccs_errors.hpp"
#include "fingerprints/values.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::fingerprints::maccs {

struct MaccsFingerprintParams {
  uint64_t n_bits = 166;
  bool operator==(const MaccsFingerprintParams&) const = default;
};

// Bit k answers key k (1..166); bit 0 carries no key. Missing rings are
// perceived as ring families and missing valences computed leniently.
std::expected<Fingerprint, MaccsFingerprintError> maccs_keys(const model::TopologyBlock& topology,
                                                             const rings::RingInfo* rings,
                                                             const valence::ValenceCache* valences);

// Bit i answers key i + 1; only a width of 166 is offered.
std::expected<Fingerprint, MaccsFingerprintError> maccs_fingerprint(const model::TopologyBlock& topology,
                                                                    const rings::RingInfo* rings,
                                                                    const valence::ValenceCache* valences,
                                                                    uint64_t n_bits);

}  // namespace brevantis::fingerprints::maccs
