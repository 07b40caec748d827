#pragma once

// Topological-torsion fingerprints: every linear path of a fixed number of
// atoms becomes one feature, coded from its atoms' codes read in a
// canonical direction.

#include <cstdint>
#include <string>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "fingerprints/additional_output.hpp"
#include "fingerprints/atom_pair_codes.hpp"
#include "fingerprints/fingerprint_errors.hpp"
#include "fingerprints/generator.hpp"
#include "fingerprints/morgan/morgan_params.hpp"
#include "fingerprints/values.hpp"

namespace brevantis::fingerprints::torsions {

struct TopologicalTorsionArguments {
  FingerprintArguments common{{1, 2, 4, 8}, 2048, 1, true, false};
  uint32_t torsionAtomCount = 4;
  bool onlyShortestPaths = false;
  bool operator==(const TopologicalTorsionArguments&) const = default;
};

// What one run of the torsion kind reads beyond the arguments: where atom
// codes come from (absent: nowhere, so only custom invariants work) and the
// legacy mode (1: codes unreduced and an id space one short of 2^k;
// 2: the short id space alone).
struct TorsionRunArguments : TopologicalTorsionArguments {
  std::optional<AtomPairAtomInvGenerator> atomInvariants;
  uint8_t legacyMode = 0;
};

namespace packed_codes {
// The path's codes, oriented so that the smaller end comes first, packed
// w bits apiece (w = 9, or 11 with chirality).
std::expected<uint64_t, FingerprintError> pack_torsion_code(std::span<const uint32_t> codes, bool include_chirality);
// The same orientation, hashed.
uint32_t canonical_torsion_code(std::span<const uint32_t> codes);
}  // namespace packed_codes

namespace topological_torsion {
// Bits of the unfolded id space, or the reason it has none.
std::expected<uint32_t, FingerprintError> code_space_bits(const TopologicalTorsionArguments& args);

// The packed id of the first `size` atoms of a caller's path: each atom's
// code less 1 at the ends and 2 inside, from `atom_codes` when given (not
// empty), else computed without chirality.
std::expected<uint64_t, TopologicalTorsionPathScoreError> path_score(const FingerprintMoleculeContext& ctx,
                                                                     std::span<const uint64_t> path, uint64_t size,
                                                                     std::span<const uint32_t> atom_codes);
}  // namespace topological_torsion

struct TorsionKind : PreparationErrorWrapping<TopologicalTorsionGeneratorError> {
  using Arguments = TorsionRunArguments;
  using Error = TopologicalTorsionGeneratorError;
  struct Environment {
    uint64_t id() const { return 0; }
  };
  struct Scratch {};
  static constexpr bool kWholeMolecule = true;

  static uint64_t result_size(const Arguments& args);
  static std::expected<void, Error> atom_invariants(const Arguments& args, const FingerprintMoleculeContext& ctx,
                                                    std::vector<uint32_t>& out);
  static std::expected<void, Error> features(const Arguments& args, const FingerprintMoleculeContext& ctx,
                                             const PreparedFingerprintMolecule& prepared,
                                             const FingerprintCallArguments& call,
                                             std::span<const uint32_t> atom_invariants, uint64_t fold,
                                             FingerprintAdditionalOutput* sink, generator::BitTally& bits);
};

using TopologicalTorsionGenerator = FingerprintGenerator<TorsionKind>;

// The option record of the operations and of generators built from options.
struct TopologicalTorsionParams {
  uint32_t torsion_atom_count = 4;
  bool only_shortest_paths = false;
  bool include_chirality = false;
  bool count_simulation = true;
  uint32_t fp_size = 2048;
  uint32_t bits_per_feature = 1;
  std::vector<uint32_t> count_bounds{1, 2, 4, 8};
};

struct TopologicalTorsionFingerprintParams : AtomCodeCallParams {
  TopologicalTorsionParams generator;
};

TopologicalTorsionArguments torsion_arguments(const TopologicalTorsionParams& params);

// "TopologicalTorsionArguments torsionAtomCount={} onlyShortestPaths={0|1}",
// the torsion part of a generator's description.
std::string torsion_arguments_text(uint32_t torsion_atom_count, bool only_shortest_paths);
inline std::string info_string(const TopologicalTorsionParams& params) {
  return torsion_arguments_text(params.torsion_atom_count, params.only_shortest_paths);
}

std::expected<Fingerprint, TopologicalTorsionRunError> fingerprint_topological_torsion(
    const FingerprintSource& source, const TopologicalTorsionFingerprintParams& params,
    FingerprintAdditionalOutput* out = nullptr);
std::expected<SparseCountFingerprint32, TopologicalTorsionRunError> fingerprint_topological_torsion_count(
    const FingerprintSource& source, const TopologicalTorsionFingerprintParams& params,
    FingerprintAdditionalOutput* out = nullptr);
std::expected<SparseBitFingerprint, TopologicalTorsionRunError> fingerprint_topological_torsion_sparse(
    const FingerprintSource& source, const TopologicalTorsionFingerprintParams& params,
    FingerprintAdditionalOutput* out = nullptr);
std::expected<SparseCountFingerprint, TopologicalTorsionRunError> fingerprint_topological_torsion_sparse_count(
    const FingerprintSource& source, const TopologicalTorsionFingerprintParams& params,
    FingerprintAdditionalOutput* out = nullptr);

// The outputs for a context already prepared, as generator objects run them.
namespace topological_torsion {
std::expected<Fingerprint, TopologicalTorsionGeneratorError> bit_output(const TorsionRunArguments& args,
                                                                        const FingerprintMoleculeContext& ctx,
                                                                        const FingerprintCallArguments& call,
                                                                        FingerprintAdditionalOutput* out);
std::expected<SparseCountFingerprint32, TopologicalTorsionGeneratorError> count_output(
    const TorsionRunArguments& args, const FingerprintMoleculeContext& ctx, const FingerprintCallArguments& call,
    FingerprintAdditionalOutput* out);
std::expected<SparseBitFingerprint, TopologicalTorsionGeneratorError> sparse_output(
    const TorsionRunArguments& args, const FingerprintMoleculeContext& ctx, const FingerprintCallArguments& call,
    FingerprintAdditionalOutput* out);
std::expected<SparseCountFingerprint, TopologicalTorsionGeneratorError> sparse_count_output(
    const TorsionRunArguments& args, const FingerprintMoleculeContext& ctx, const FingerprintCallArguments& call,
    FingerprintAdditionalOutput* out);

// One molecule through one output: its valences and rings (perceived for
// the run when it has none), then the settings, then the output. Settings
// that could not be had are reported after the molecule's own faults.
template <auto Output>
auto run_output(const std::expected<TorsionRunArguments, TopologicalTorsionGeneratorError>& args,
                const FingerprintSource& source,
                bool use_legacy_stereo_perception, const FingerprintCallArguments& call,
                FingerprintAdditionalOutput* out)
    -> std::expected<typename decltype(Output(std::declval<const TorsionRunArguments&>(),
                                              std::declval<const FingerprintMoleculeContext&>(), call,
                                              nullptr))::value_type,
                     TopologicalTorsionRunError> {
  using RunError = TopologicalTorsionRunError;
  auto inputs = morgan::facade::prepare_fingerprint_inputs(source);
  if (!inputs) return std::unexpected<RunError>(RunError::Preparation{std::move(inputs.error())});
  if (!args) return std::unexpected<RunError>(RunError::Generator{args.error()});
  const FingerprintMoleculeContext ctx{source.topology,  source.coordinates, source.properties,
                                       inputs->valences, inputs->rings(),    use_legacy_stereo_perception};
  auto result = Output(*args, ctx, call, out);
  if (!result) return std::unexpected<RunError>(RunError::Generator{std::move(result.error())});
  return std::move(*result);
}
}  // namespace topological_torsion

}  // namespace brevantis::fingerprints::torsions
