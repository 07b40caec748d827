#pragma once

// A reusable Morgan generator: one settings record behind a lock, used for
// single molecules and for whole lists on worker threads.

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "fingerprints/morgan/morgan_params.hpp"

namespace brevantis::fingerprints::morgan {

class MorganFingerprintGenerator {
 public:
  static std::expected<MorganFingerprintGenerator, MorganGeneratorError> new_(const MorganParams& params);
  // Settings read back from their JSON form are taken as they are.
  static MorganFingerprintGenerator from_settings(MorganArguments args) {
    return MorganFingerprintGenerator(std::move(args));
  }

  MorganFingerprintGenerator(const MorganFingerprintGenerator& other) : args_(other.settings()) {}

  MorganArguments settings() const {
    std::lock_guard lock(mutex_);
    return args_;
  }
  void set_radius(uint32_t radius) {
    std::lock_guard lock(mutex_);
    args_.radius = radius;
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

  mutable std::mutex mutex_;
  MorganArguments args_;
};

}  // namespace brevantis::fingerprints::morgan
