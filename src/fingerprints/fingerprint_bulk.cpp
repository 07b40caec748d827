#include "fingerprints/fingerprint_bulk.hpp"

#include <algorithm>

namespace brevantis::fingerprints::fingerprint_bulk {

std::expected<size_t, FingerprintWorkerError> thread_count(int32_t requested, size_t entries) {
  auto t = support::platform_threads::num_threads_to_use(requested);
  if (!t) return std::unexpected(FingerprintWorkerError::ThreadCount{std::move(t.error())});
  return std::max<size_t>(1, std::min(static_cast<size_t>(*t), entries));
}

}  // namespace brevantis::fingerprints::fingerprint_bulk
