/*
 * Holds what a caller needs to run an atom-pair fingerprint and what the generic generator needs
 * to produce one. A caller fills AtomPairFingerprintParams and picks an entry point by the result
 * type wanted. The settings are checked and become AtomPairRunArguments, which the static
 * functions of AtomPairKind take as their Arguments.
 */
#pragma once

// Atom-pair fingerprints: every pair of atoms, with the two atoms' codes and
// their distance in bonds (or in a 3D conformer, truncated), is one feature.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fingerprints/additional_output.hpp"
#include "fingerprints/atom_pair_codes.hpp"
#include "fingerprints/fingerprint_errors.hpp"
#include "fingerprints/generator.hpp"
#include "fingerprints/morgan/morgan_params.hpp"
#include "fingerprints/values.hpp"

namespace brevantis::fingerprints::atom_pairs {

struct AtomPairParams {
  uint32_t min_distance = 1;
  // 30 is also the longest distance an unfolded id accepts. A wider window is not refused by the
  // distance check, but a kept pair at 31 or more then fails.
  uint32_t max_distance = 30;
  bool include_chirality = false;
  bool use_2d = true;
  bool count_simulation = true;
  uint32_t fp_size = 2048;
  uint32_t bits_per_feature = 1;
  std::vector<uint32_t> count_bounds{1, 2, 4, 8};
};

// "AtomPairArguments use2D=0|1 minDistance=N maxDistance=N".
std::string info_string(const AtomPairParams& params);

// The base part holds the choices of one call, such as atoms, conformer and code settings; the
// member holds the fingerprint's own settings.
struct AtomPairFingerprintParams : AtomCodeCallParams {
  AtomPairParams generator;
};

// The checked form of AtomPairParams. The distances and use2D have to be copied in separately,
// since the check returns only the common part.
struct AtomPairRunArguments {
  FingerprintArguments common;
  uint32_t minDistance = 1;
  uint32_t maxDistance = 30;
  bool use2D = true;
  // The atom codes' settings; absent: the arguments' chirality, uncorrected.
  std::optional<AtomPairAtomInvGenerator> atomInvariants;
};

std::expected<FingerprintArguments, FingerprintError> check_atom_pair_arguments(const AtomPairParams& params,
                                                                                uint32_t bits_per_feature);

struct AtomPairKind : PreparationErrorWrapping<AtomPairGeneratorError> {
  using Arguments = AtomPairRunArguments;
  using Error = AtomPairGeneratorError;
  // Carries no data, as features writes its ids straight into the tally.
  struct Environment {
    uint64_t id() const { return 0; }
  };
  struct Scratch {};
  static constexpr bool kWholeMolecule = true;

  // Width of the unfolded ids: a distance and two codes.
  static uint64_t result_size(const Arguments& args) {
    // 5 distance bits and two codes of 9 bits make 23; with two codes of 11 bits they make 27. The
    // shifts in features must keep to the same widths.
    return args.common.includeChirality ? uint64_t{1} << 27 : uint64_t{1} << 23;
  }
  static std::expected<void, Error> atom_invariants(const Arguments& args, const FingerprintMoleculeContext& ctx,
                                                    std::vector<uint32_t>& out);
  // A fold of 0 asks for whole ids, any other value for ids reduced to that width. A null sink
  // records nothing, and bits is only appended to.
  static std::expected<void, Error> features(const Arguments& args, const FingerprintMoleculeContext& ctx,
                                             const PreparedFingerprintMolecule& prepared,
                                             const FingerprintCallArguments& call,
                                             std::span<const uint32_t> atom_invariants, uint64_t fold,
                                             FingerprintAdditionalOutput* sink, generator::BitTally& bits);
};

using AtomPairGenerator = FingerprintGenerator<AtomPairKind>;

std::expected<Fingerprint, AtomPairRunError> fingerprint_atom_pair(const FingerprintSource& source,
                                                                   const AtomPairFingerprintParams& params,
                                                                   FingerprintAdditionalOutput* out = nullptr);
std::expected<SparseCountFingerprint32, AtomPairRunError> fingerprint_atom_pair_count(
    const FingerprintSource& source, const AtomPairFingerprintParams& params,
    FingerprintAdditionalOutput* out = nullptr);
std::expected<SparseBitFingerprint, AtomPairRunError> fingerprint_atom_pair_sparse(
    const FingerprintSource& source, const AtomPairFingerprintParams& params,
    FingerprintAdditionalOutput* out = nullptr);
std::expected<SparseCountFingerprint, AtomPairRunError> fingerprint_atom_pair_sparse_count(
    const FingerprintSource& source, const AtomPairFingerprintParams& params,
    FingerprintAdditionalOutput* out = nullptr);

}  // namespace brevantis::fingerprints::atom_pairs
