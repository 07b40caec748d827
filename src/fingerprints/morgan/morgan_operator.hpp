#pragma once

// A reusable Morgan generator: one settings record behind a lock, shared
// with its live settings views, used for single molecules and for whole
// lists on worker threads.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "fingerprints/fingerprint_bulk.hpp"
#include "fingerprints/morgan/morgan_params.hpp"
#include "threads/poison_guard.hpp"

namespace brevantis::fingerprints::morgan {

// The settings of one generator, shared by the generator, its settings
// views and its runs.
struct MorganGeneratorState {
  PoisonableMutex mutex;
  MorganArguments args;
  // The options the state was built from, as far as its invariant
  // providers replace them; reported back by `MorganSettings::params`.
  bool use_bond_types = true;
  bool include_ring_membership = true;
};

// `f` on the settings under the lock; once an exception has escaped a
// holder, every use fails with `StatePoisoned`.
template <class F>
auto locked(MorganGeneratorState& state, F&& f)
    -> std::expected<std::invoke_result_t<F, MorganArguments&>, MorganGeneratorError> {
  PoisonGuard lock(state.mutex);
  if (lock.poisoned()) return std::unexpected<MorganGeneratorError>(MorganGeneratorError::StatePoisoned{});
  if constexpr (std::is_void_v<std::invoke_result_t<F, MorganArguments&>>) {
    f(state.args);
    return {};
  } else {
    return f(state.args);
  }
}

// Edits go straight to the generator's record: every later call on the
// generator, and every other view, sees them. Nothing is checked here; a
// value the computation cannot use fails there.
class MorganSettings {
 public:
  explicit MorganSettings(std::shared_ptr<MorganGeneratorState> state) : state_(std::move(state)) {}

  // A view changes the generator, never itself, so its setters are const.
  using Result = std::expected<void, MorganGeneratorError>;
  std::expected<MorganArguments, MorganGeneratorError> arguments() const;
  // The live settings with the construction options; the invariant
  // providers are not reflected.
  std::expected<MorganParams, MorganGeneratorError> params() const;
  Result set_radius(uint32_t value) const { return edit([&](auto& a) { a.radius = value; }); }
  Result set_fp_size(uint32_t value) const { return edit([&](auto& a) { a.common.fpSize = value; }); }
  Result set_bits_per_feature(uint32_t value) const {
    return edit([&](auto& a) { a.common.numBitsPerFeature = value; });
  }
  Result set_count_bounds(std::vector<uint32_t> value) const {
    return edit([&](auto& a) { a.common.countBounds = std::move(value); });
  }
  Result set_count_simulation(bool value) const { return edit([&](auto& a) { a.common.countSimulation = value; }); }
  // The bond invariants keep the chirality they were built with.
  Result set_include_chirality(bool value) const { return edit([&](auto& a) { a.common.includeChirality = value; }); }
  Result set_only_nonzero_invariants(bool value) const {
    return edit([&](auto& a) { a.onlyNonzeroInvariants = value; });
  }
  Result set_include_redundant_environments(bool value) const {
    return edit([&](auto& a) { a.includeRedundantEnvironments = value; });
  }
  template <class F>
  Result edit(F&& f) const {
    return locked(*state_, std::forward<F>(f));
  }

 private:
  std::shared_ptr<MorganGeneratorState> state_;
};

class MorganFingerprintGenerator {
 public:
  // Without an atom-invariant choice the generator uses connectivity
  // invariants with the parameters' ring-membership flag; without bond
  // flags, the parameters' bond-type and chirality flags.
  static std::expected<MorganFingerprintGenerator, MorganGeneratorError> new_(
      const MorganParams& params, const AtomInvariantsSelection* atom_invariants = nullptr,
      const MorganBondInvariantsGenerator* bond_invariants = nullptr);
  // Settings read back from their JSON form are taken as they are.
  static MorganFingerprintGenerator from_settings(MorganArguments args);

  // A copy shares the settings (and their poisoned mark).
  MorganSettings settings() const { return MorganSettings(state_); }
  // Every access fails with `StatePoisoned` once an exception has escaped
  // while the settings were locked.
  std::expected<MorganArguments, MorganGeneratorError> arguments() const { return settings().arguments(); }
  std::expected<std::string, MorganGeneratorError> info_string() const;

  // One molecule, prepared and computed under the settings lock so that
  // both see one state of the settings.
  std::expected<Fingerprint, MorganRunError> fingerprint(const FingerprintSource& source,
                                                         const FingerprintCallArguments& call = {},
                                                         FingerprintAdditionalOutput* out = nullptr) const;
  std::expected<SparseCountFingerprint32, MorganRunError> count_fingerprint(
      const FingerprintSource& source, const FingerprintCallArguments& call = {},
      FingerprintAdditionalOutput* out = nullptr) const;
  std::expected<SparseBitFingerprint, MorganRunError> sparse_fingerprint(
      const FingerprintSource& source, const FingerprintCallArguments& call = {},
      FingerprintAdditionalOutput* out = nullptr) const;
  std::expected<SparseCountFingerprint, MorganRunError> sparse_count_fingerprint(
      const FingerprintSource& source, const FingerprintCallArguments& call = {},
      FingerprintAdditionalOutput* out = nullptr) const;
  // One result per source, in input order; a null source gives an absent
  // result.
  std::expected<std::vector<std::optional<Fingerprint>>, MorganRunError> fingerprints(
      std::span<const FingerprintSource* const> sources, int32_t num_threads) const;
  // As `fingerprints`, the calling thread getting the finished results in
  // order from `take` while the workers compute the rest.
  std::expected<std::vector<std::optional<Fingerprint>>, MorganRunError> fingerprints_handed_over(
      std::span<const FingerprintSource* const> sources, int32_t num_threads,
      const fingerprint_bulk::EntriesTaker<Fingerprint>& take) const;
  std::expected<std::vector<std::optional<SparseCountFingerprint32>>, MorganRunError> counts(
      std::span<const FingerprintSource* const> sources, int32_t num_threads) const;
  std::expected<std::vector<std::optional<SparseBitFingerprint>>, MorganRunError> sparse_fingerprints(
      std::span<const FingerprintSource* const> sources, int32_t num_threads) const;
  std::expected<std::vector<std::optional<SparseCountFingerprint>>, MorganRunError> sparse_counts(
      std::span<const FingerprintSource* const> sources, int32_t num_threads) const;

 private:
  explicit MorganFingerprintGenerator(std::shared_ptr<MorganGeneratorState> state) : state_(std::move(state)) {}

  std::shared_ptr<MorganGeneratorState> state_;
};

}  // namespace brevantis::fingerprints::morgan
