#pragma once

// The caller's collector of bit information: up to five sinks, each absent
// until allocated, recording which atoms, radii and paths set each bit.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "fingerprints/fingerprint_errors.hpp"

namespace brevantis::fingerprints {

struct FingerprintAdditionalOutput {
  using BitInfoMap = std::map<uint64_t, std::vector<std::pair<uint32_t, uint32_t>>>;
  using BitPaths = std::map<uint64_t, std::vector<std::vector<uint32_t>>>;
  using AtomsPerBit = std::map<uint64_t, std::vector<std::vector<uint32_t>>>;

  std::optional<BitInfoMap> bitInfoMap;
  std::optional<BitPaths> bitPaths;
  std::optional<AtomsPerBit> atomsPerBit;
  std::optional<std::vector<uint32_t>> atomCounts;
  std::optional<std::vector<std::vector<uint64_t>>> atomToBits;

  void allocate_bit_info_map() { bitInfoMap.emplace(); }
  void allocate_bit_paths() { bitPaths.emplace(); }
  void allocate_atoms_per_bit() { atomsPerBit.emplace(); }
  void allocate_atom_counts() { atomCounts.emplace(); }
  void allocate_atom_to_bits() { atomToBits.emplace(); }

  // The same sinks present, all empty.
  FingerprintAdditionalOutput empty_like() const;

  // Readies the collector for a molecule of `atom_count` atoms. The
  // atoms-per-bit sink is left alone: later calls append to it.
  void resize_for_atoms(size_t atom_count);

  // Copies what `temporary` recorded for `feature_id` to `simulated_id`.
  static std::expected<void, FingerprintError> merge_simulated(const FingerprintAdditionalOutput& temporary,
                                                               FingerprintAdditionalOutput& output,
                                                               uint64_t feature_id, uint64_t simulated_id);

  bool operator==(const FingerprintAdditionalOutput&) const = default;
};

}  // namespace brevantis::fingerprints
