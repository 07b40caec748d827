#pragma once

// The worker pattern of the alignment searches: a requested count resolved
// and capped at the number of work items, worker k taking items k, k + T,
// k + 2T, ... into its own output, every worker done before the caller
// merges the outputs in a fixed order.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <new>
#include <span>
#include <vector>

#include "alignment/alignment_errors.hpp"
#include "threads/worker_pool.hpp"

namespace brevantis::alignment {

// The worker count for `requested` over `items` work items: at least 1, at
// most `items` (when there are any).
std::expected<size_t, AlignmentError> resolve_workers(int32_t requested, size_t items);

// Runs `work(k, workers)` for every k below `workers` on the process's
// worker pool, k = 0 on the caller's thread (as is any worker whose thread
// cannot be started). Once every worker has ended: memory exhaustion in a
// worker is thrown again on the caller's thread; any other exception that
// ended a worker makes the run fail with `WorkerTerminated`.
template <class Work>
std::expected<void, AlignmentError> run_workers(size_t workers, Work&& work) {
  std::vector<std::exception_ptr> failures(workers);
  auto body = [&](size_t k) {
    try {
      work(k, workers);
    } catch (...) {
      failures[k] = std::current_exception();
    }
  };
  threads::worker_pool::run(workers, body);
  for (const std::exception_ptr& failure : failures) {
    if (!failure) continue;
    try {
      std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      return std::unexpected(AlignmentError::WorkerTerminated{});
    }
  }
  return {};
}

}  // namespace brevantis::alignment
