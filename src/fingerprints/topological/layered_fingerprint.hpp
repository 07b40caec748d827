#pragma once

// The layered fingerprint: every path of a length range is described in up
// to six layers (topology, bond order, atom types, ring presence, ring size,
// aromaticity), and each layer of each path sets one bit. Query atoms and
// bonds an element or order cannot describe switch off the layers that
// would depend on them, so a query's bits are set for every molecule that
// holds it.

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "fingerprints/topological/path_enumeration.hpp"
#include "fingerprints/topological/path_errors.hpp"
#include "fingerprints/values.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::fingerprints::topological {

// Any 32-bit mask; bits 0x01..0x20 select the six layers, the others set
// nothing.
struct LayeredFingerprintLayers {
  uint32_t bits = 0xFFFFFFFFu;
  static LayeredFingerprintLayers from_bits_retain(uint32_t b) { return {b}; }
  bool operator==(const LayeredFingerprintLayers&) const = default;
};

struct LayeredFingerprintParams {
  uint32_t layers = 0xFFFFFFFFu;
  uint32_t min_path = 1;
  uint32_t max_path = 7;
  uint32_t fp_size = 2048;
  // Present: the result carries these counts increased.
  std::optional<std::vector<uint32_t>> atom_counts;
  std::optional<Fingerprint> set_only_bits;
  bool branched_paths = true;
  std::optional<std::vector<uint32_t>> from_atoms;

  bool operator==(const LayeredFingerprintParams&) const = default;
};

struct LayeredFingerprintResult {
  Fingerprint fingerprint;
  std::optional<std::vector<uint32_t>> atom_counts;
};

namespace layered {

// `rings`, when given and initialised, is used instead of perceiving the
// symmetrized smallest rings here.
std::expected<LayeredFingerprintResult, FingerprintEngineError> layered_fingerprint(
    topological::GraphView graph, const rings::RingInfo* rings, const LayeredFingerprintParams& params);

}  // namespace layered
}  // namespace brevantis::fingerprints::topological
