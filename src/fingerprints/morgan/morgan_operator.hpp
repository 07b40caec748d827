#pragma once

// A reusable Morgan generator: one settings record behind a lock, used for
// single molecules and for whole lists on worker threads.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "fingerprints/morgan/morgan_params.hpp"
#include "support/poison_guard.hpp"

namespace brevantis::fingerprints::morgan {

class MorganFingerprintGenerator {
 public:
  // Without an atom-invariant choice the generator uses connectivity
  // invariants with the parameters' ring-membership flag.
  static std::expected<MorganFingerprintGenerator, MorganGeneratorError> new_(
      const MorganParams& params, const AtomInvariantsSelection* atom_invariants = nullptr);
  // Settings read back from their JSON form are taken as they are.
  static MorganFingerprintGenerator from_settings(MorganArguments args) {
    return MorganFingerprintGenerator(std::move(args));
  }

  // A copy keeps the poisoned mark.
  MorganFingerprintGenerator(const MorganFingerprintGenerator& other);

  // Every access fails with `StatePoisoned` once an exception has escaped
  // while the settings were locked.
  std::expected<MorganArguments, MorganGeneratorError> settings() const;
  // Runs `f` on the settings under the lock.
  template <class F>
  std::expected<void, MorganGeneratorError> edit(F&& f) {
    PoisonGuard lock(mutex_);
    if (lock.poisoned()) return std::unexpected<MorganGeneratorError>(MorganGeneratorError::StatePoisoned{});
    f(args_);
    return {};
  }
  std::expected<void, MorganGeneratorError> set_radius(uint32_t radius) {
    return edit([&](MorganArguments& a) { a.radius = radius; });
  }

  // One molecule; `source` null entries of a list give absent results.
  std::expected<Fingerprint, MorganRunError> fingerprint(const FingerprintSource& source,
                                                         const FingerprintCallArguments& call = {},
                                                         FingerprintAdditionalOutput* out = nullptr) const;
  std::expected<std::vector<std::optional<Fingerprint>>, MorganRunError> fingerprints(
      std::span<const FingerprintSource* const> sources, int32_t num_threads) const;
  std::expected<std::vector<std::optional<SparseCountFingerprint32>>, MorganRunError> counts(
      std::span<const FingerprintSource* const> sources, int32_t num_threads) const;
  std::expected<std::vector<std::optional<SparseBitFingerprint>>, MorganRunError> sparse_fingerprints(
      std::span<const FingerprintSource* const> sources, int32_t num_threads) const;
  std::expected<std::vector<std::optional<SparseCountFingerprint>>, MorganRunError> sparse_counts(
      std::span<const FingerprintSource* const> sources, int32_t num_threads) const;

 private:
  explicit MorganFingerprintGenerator(MorganArguments args) : args_(std::move(args)) {}

  mutable PoisonableMutex mutex_;
  MorganArguments args_;
};

}  // namespace brevantis::fingerprints::morgan
