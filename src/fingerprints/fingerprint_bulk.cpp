/*
 * Asks the worker pool how many workers suit a request and rewraps its refusal as this module's
 * own error.
 */
#include "fingerprints/fingerprint_bulk.hpp"

namespace brevantis::fingerprints::fingerprint_bulk {

std::expected<size_t, FingerprintWorkerError> thread_count(int32_t requested, size_t entries) {
  auto t = threads::worker_pool::workers_for(requested, entries);
  if (!t) return std::unexpected(FingerprintWorkerError::ThreadCount{std::move(t.error())});
  return *t;
}

}  // namespace brevantis::fingerprints::fingerprint_bulk
