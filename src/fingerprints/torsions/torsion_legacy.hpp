#pragma once

// The older torsion entry points with one flat settings record: a bit
// vector in which each hashed torsion owns a block of bits filled by its
// count, hashed and unhashed counts, and the plain list of torsion ids.

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "fingerprints/torsions/torsion.hpp"

namespace brevantis::fingerprints::torsions {

struct LegacyTopologicalTorsionParams {
  uint32_t torsion_atom_count = 4;
  bool include_chirality = false;
  uint32_t fp_size = 2048;
  uint32_t bits_per_entry = 4;
  std::optional<std::vector<uint32_t>> from_atoms;
  std::optional<std::vector<uint32_t>> ignore_atoms;
  std::optional<std::vector<uint32_t>> custom_atom_invariants;
};

std::expected<Fingerprint, TopologicalTorsionRunError> fingerprint_topological_torsion_legacy(
    const FingerprintSource& source, const LegacyTopologicalTorsionParams& params);
// Hashed counts over fp_size ids.
std::expected<SparseCountFingerprint, TopologicalTorsionRunError> fingerprint_topological_torsion_count_legacy(
    const FingerprintSource& source, const LegacyTopologicalTorsionParams& params);
// Packed codes over 2^k - 1 ids; atom codes enter unreduced.
std::expected<SparseCountFingerprint, TopologicalTorsionRunError>
fingerprint_topological_torsion_sparse_count_legacy(const FingerprintSource& source,
                                                    const LegacyTopologicalTorsionParams& params);
// Every unhashed id as often as it occurs, ascending.
std::expected<std::vector<uint64_t>, TopologicalTorsionRunError> topological_torsion_ids(
    const FingerprintSource& source, uint32_t torsion_atom_count);

}  // namespace brevantis::fingerprints::torsions
