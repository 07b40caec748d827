#pragma once

// A reusable topological-torsion generator: one settings record behind a
// lock, shared with its live settings views, used for single molecules and
// for whole lists on worker threads.

#include <cstdint>
#include <expected>
#include <memory>
#include <type_traits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fingerprints/torsions/torsion.hpp"
#include "threads/poison_guard.hpp"

namespace brevantis::fingerprints::torsions {

namespace topological_torsion {
struct GeneratorState {
  PoisonableMutex mutex;
  TorsionRunArguments args;
};

// `f` on the settings under the lock; once an exception has escaped a
// holder, every use fails with `StatePoisoned`.
template <class F>
auto locked(GeneratorState& state, F&& f)
    -> std::expected<std::invoke_result_t<F, TorsionRunArguments&>, TopologicalTorsionGeneratorError> {
  PoisonGuard lock(state.mutex);
  if (lock.poisoned()) {
    return std::unexpected<TopologicalTorsionGeneratorError>(TopologicalTorsionGeneratorError::StatePoisoned{});
  }
  if constexpr (std::is_void_v<std::invoke_result_t<F, TorsionRunArguments&>>) {
    f(state.args);
    return {};
  } else {
    return f(state.args);
  }
}
}  // namespace topological_torsion

// Edits go straight to the generator's record: every later call on the
// generator, and every other view, sees them. Nothing is checked here; a
// value the computation cannot use fails there.
class TopologicalTorsionSettings {
 public:
  explicit TopologicalTorsionSettings(std::shared_ptr<topological_torsion::GeneratorState> state)
      : state_(std::move(state)) {}

  // A view changes the generator, never itself, so its setters are const.
  using Result = std::expected<void, TopologicalTorsionGeneratorError>;
  std::expected<TopologicalTorsionArguments, TopologicalTorsionGeneratorError> params() const;
  Result set_fp_size(uint32_t value) const { return edit([&](auto& a) { a.common.fpSize = value; }); }
  Result set_count_bounds(std::vector<uint32_t> value) const {
    return edit([&](auto& a) { a.common.countBounds = std::move(value); });
  }
  Result set_bits_per_feature(uint32_t value) const {
    return edit([&](auto& a) { a.common.numBitsPerFeature = value; });
  }
  Result set_count_simulation(bool value) const { return edit([&](auto& a) { a.common.countSimulation = value; }); }
  // The atom codes keep the chirality they were built with.
  Result set_include_chirality(bool value) const { return edit([&](auto& a) { a.common.includeChirality = value; }); }
  Result set_torsion_atom_count(uint32_t value) const { return edit([&](auto& a) { a.torsionAtomCount = value; }); }
  Result set_only_shortest_paths(bool value) const { return edit([&](auto& a) { a.onlyShortestPaths = value; }); }
  template <class F>
  Result edit(F&& f) const {
    return topological_torsion::locked(*state_, std::forward<F>(f));
  }

 private:
  std::shared_ptr<topological_torsion::GeneratorState> state_;
};

// The per-call inputs of a generator's single-molecule forms.
struct TopologicalTorsionCallParams : FingerprintCallArguments {
  bool use_legacy_stereo_perception = true;
};

class TopologicalTorsionFingerprintGenerator {
 public:
  // Without atom-code settings the codes follow the arguments' chirality,
  // with the torsion correction.
  static std::expected<TopologicalTorsionFingerprintGenerator, TopologicalTorsionGeneratorError> new_(
      const TopologicalTorsionArguments& args = {},
      std::optional<AtomPairAtomInvGenerator> atom_invariants = std::nullopt);

  // Settings read back from the generator's JSON form, taken as they are:
  // no construction checks, and no atom codes unless given.
  static TopologicalTorsionFingerprintGenerator restore(const TopologicalTorsionArguments& args,
                                                        std::optional<AtomPairAtomInvGenerator> atom_invariants);

  TopologicalTorsionSettings settings() const { return TopologicalTorsionSettings(state_); }
  std::expected<TorsionRunArguments, TopologicalTorsionGeneratorError> run_arguments() const;
  std::expected<std::string, TopologicalTorsionGeneratorError> info_string() const;

  std::expected<Fingerprint, TopologicalTorsionRunError> fingerprint(const FingerprintSource& source,
                                                                     const FingerprintCallArguments& call = {},
                                                                     FingerprintAdditionalOutput* out = nullptr) const;
  std::expected<SparseBitFingerprint, TopologicalTorsionRunError> sparse_fingerprint(
      const FingerprintSource& source, const FingerprintCallArguments& call = {},
      FingerprintAdditionalOutput* out = nullptr) const;
  std::expected<SparseCountFingerprint32, TopologicalTorsionRunError> count_fingerprint(
      const FingerprintSource& source, const FingerprintCallArguments& call = {},
      FingerprintAdditionalOutput* out = nullptr) const;
  std::expected<SparseCountFingerprint, TopologicalTorsionRunError> sparse_count_fingerprint(
      const FingerprintSource& source, const FingerprintCallArguments& call = {},
      FingerprintAdditionalOutput* out = nullptr) const;

  // One result per source, in input order; a null source gives an absent
  // result. The settings are read once, at the start.
  std::expected<std::vector<std::optional<Fingerprint>>, TopologicalTorsionRunError> fingerprints(
      std::span<const FingerprintSource* const> sources, int32_t num_threads) const;
  std::expected<std::vector<std::optional<SparseCountFingerprint32>>, TopologicalTorsionRunError> counts(
      std::span<const FingerprintSource* const> sources, int32_t num_threads) const;
  std::expected<std::vector<std::optional<SparseBitFingerprint>>, TopologicalTorsionRunError> sparse_fingerprints(
      std::span<const FingerprintSource* const> sources, int32_t num_threads) const;
  std::expected<std::vector<std::optional<SparseCountFingerprint>>, TopologicalTorsionRunError> sparse_counts(
      std::span<const FingerprintSource* const> sources, int32_t num_threads) const;

 private:
  explicit TopologicalTorsionFingerprintGenerator(std::shared_ptr<topological_torsion::GeneratorState> state)
      : state_(std::move(state)) {}
  std::shared_ptr<topological_torsion::GeneratorState> state_;
};

}  // namespace brevantis::fingerprints::torsions
