#pragma once

// The pattern fingerprint, a substructure screen: thirteen small generic
// patterns (bonds, short paths, branch points, small and fused rings) are
// matched, and every match is hashed from the elements and bond orders it
// covers. A query's matches through atoms or bonds an element or order
// cannot describe set only their counter bit, so every bit of a query is
// also set for each molecule that contains it.

#include <cstdint>
#include <expected>

#include "fingerprints/topological/path_enumeration.hpp"
#include "fingerprints/pattern/pattern_errors.hpp"
#include "fingerprints/values.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::fingerprints::pattern {

struct PatternFingerprintParams {
  uint64_t n_bits = 2048;
  bool tautomeric = false;
  bool operator==(const PatternFingerprintParams&) const = default;
};

// `rings` is used when initialised with a find type other than `Other`;
// otherwise the smallest set of smallest rings is perceived here.
std::expected<Fingerprint, PatternFingerprintError> pattern_fingerprint(topological::GraphView graph,
                                                                        const rings::RingInfo* rings,
                                                                        uint64_t n_bits, bool tautomeric);

}  // namespace brevantis::fingerprints::pattern
