#pragma once

// The path fingerprint: every linear path or branched subgraph of a length
// range is hashed from the invariants of its atoms and bonds and sets a few
// bits of a dense fingerprint. Works on a molecule topology as stored or on
// a query graph, where paths through atoms or bonds an element or order
// cannot describe are left out.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <vector>

#include "fingerprints/topological/path_enumeration.hpp"
#include "fingerprints/topological/path_errors.hpp"
#include "fingerprints/values.hpp"

namespace brevantis::fingerprints::topological {

struct TopologicalFingerprintParams {
  uint32_t min_path = 1;
  uint32_t max_path = 7;
  uint32_t fp_size = 2048;
  uint32_t num_bits_per_feature = 2;
  bool use_hs = true;
  double target_density = 0.0;
  uint32_t min_size = 128;
  bool branched_paths = true;
  bool use_bond_order = true;
  std::optional<std::vector<uint32_t>> atom_invariants;
  std::optional<std::vector<uint32_t>> from_atoms;
  std::optional<std::vector<uint32_t>> ignore_atoms;

  bool operator==(const TopologicalFingerprintParams&) const = default;
};

struct TopologicalFingerprintOutputRequest {
  bool atom_bits = false;
  bool bit_info = false;
  bool operator==(const TopologicalFingerprintOutputRequest&) const = default;
};

struct TopologicalFingerprintResult {
  using BitInfo = std::map<uint32_t, std::vector<std::vector<uint32_t>>>;
  Fingerprint fingerprint;
  // Bit indices in the unfolded `fp_size` space.
  std::optional<BitInfo> bit_info;
  std::optional<std::vector<std::vector<uint32_t>>> atom_bits;
};

// The two side outputs alone, without a fingerprint.
struct TopologicalFingerprintOutput {
  std::optional<TopologicalFingerprintResult::BitInfo> bit_info;
  std::optional<std::vector<std::vector<uint32_t>>> atom_bits;
};

std::expected<TopologicalFingerprintResult, TopologicalFingerprintError> topological_fingerprint(
    GraphView graph, const TopologicalFingerprintParams& params, bool atom_bits, bool bit_info);

}  // namespace brevantis::fingerprints::topological
