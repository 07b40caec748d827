#pragma once

// A Morgan fingerprint of a molecule from one parameter record: the
// preparation of the molecule's derived state, the argument checks, and the
// four outputs.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "fingerprints/additional_output.hpp"
#include "fingerprints/fingerprint_errors.hpp"
#include "fingerprints/morgan/morgan.hpp"
#include "fingerprints/values.hpp"
#include "model/query/query_graph.hpp"

namespace brevantis::fingerprints::morgan {

struct MorganParams {
  std::vector<uint32_t> count_bounds{1, 2, 4, 8};
  uint32_t radius = 3;
  uint32_t fp_size = 2048;
  uint32_t bits_per_feature = 1;
  bool include_chirality = false;
  bool use_bond_types = true;
  bool include_ring_membership = true;
  bool only_nonzero_invariants = false;
  bool include_redundant_environments = false;
  bool count_simulation = false;
};

enum class MorganInvariants : uint8_t { Connectivity, Features };

// The per-call selections of a run with a generator.
struct MorganCallParams : FingerprintCallArguments {};

// The flags of an explicit bond-invariant provider; a generator copies them.
struct MorganBondInvariantsGenerator {
  bool use_bond_types = true;
  bool include_chirality = false;
};

struct MorganFingerprintParams {
  MorganParams generator;
  std::optional<std::vector<uint32_t>> from_atoms;
  std::optional<std::vector<uint32_t>> ignore_atoms;
  std::optional<std::vector<uint32_t>> custom_atom_invariants;
  std::optional<std::vector<uint32_t>> custom_bond_invariants;
  MorganInvariants invariants = MorganInvariants::Connectivity;
  int32_t conformer_id = -1;
  // Feature invariants from these patterns instead of the built-in ones.
  std::optional<std::vector<model::query::QueryGraph>> feature_patterns;
};

// The molecule's state a run reads: its valence facts and the ring
// information, the molecule's own or perceived for this run.
struct MorganInputs {
  const valence::ValenceCache* valences = nullptr;
  // The molecule's own ring information; none when the run perceived its own.
  const rings::RingInfo* molecule_rings = nullptr;
  std::optional<rings::RingInfo> owned_rings;

  // Found on every read: a pointer into `owned_rings` kept in a field would
  // stay behind, dangling, when the record is moved out of the call that
  // made it.
  const rings::RingInfo* rings() const { return owned_rings ? &*owned_rings : molecule_rings; }
};

// The molecule as a run receives it: its blocks and the valid parts of its
// derived cache (null when not valid), from which the run's context is made.
std::expected<MorganArguments, FingerprintError> check_fingerprint_arguments(const MorganParams& params);
// Every field of `args` from `params`, unchecked, reusing its storage.
void fill_fingerprint_arguments(const MorganParams& params, MorganArguments& args);

// "MorganArguments onlyNonzeroInvariants={0|1} radius={}", the Morgan part
// of a generator's description.
std::string morgan_arguments_text(uint32_t radius, bool only_nonzero_invariants);
inline std::string info_string(const MorganParams& params) {
  return morgan_arguments_text(params.radius, params.only_nonzero_invariants);
}

namespace facade {
// Rings are perceived here only when the run needs them and the molecule
// has none; they are not stored back.
std::expected<MorganInputs, FingerprintPreparationError> prepare_morgan_inputs(const FingerprintSource& source,
                                                                               const MorganFingerprintParams& params);
// Valences must be prepared; rings are the molecule's own or perceived for
// the call.
std::expected<MorganInputs, FingerprintPreparationError> prepare_fingerprint_inputs(const FingerprintSource& source);
}  // namespace facade

std::expected<Fingerprint, MorganRunError> fingerprint_morgan(const FingerprintSource& source,
                                                              const MorganFingerprintParams& params,
                                                              FingerprintAdditionalOutput* out = nullptr);
std::expected<SparseCountFingerprint32, MorganRunError> fingerprint_morgan_count(
    const FingerprintSource& source, const MorganFingerprintParams& params, FingerprintAdditionalOutput* out = nullptr);
std::expected<SparseBitFingerprint, MorganRunError> fingerprint_morgan_sparse(
    const FingerprintSource& source, const MorganFingerprintParams& params, FingerprintAdditionalOutput* out = nullptr);
std::expected<SparseCountFingerprint, MorganRunError> fingerprint_morgan_sparse_count(
    const FingerprintSource& source, const MorganFingerprintParams& params, FingerprintAdditionalOutput* out = nullptr);

}  // namespace brevantis::fingerprints::morgan
