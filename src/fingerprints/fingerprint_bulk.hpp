#pragma once

// One fingerprint per entry of a list, on worker threads kept between runs:
// the workers take the list in short runs from a shared counter and each
// result lands at its entry's place, so the output is in input order. The
// error of the lowest failing entry wins, whatever the thread count.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <new>
#include <optional>
#include <vector>

#include "fingerprints/fingerprint_errors.hpp"
#include "fingerprints/worker_pool.hpp"
#include "support/threads.hpp"

namespace brevantis::fingerprints::fingerprint_bulk {

// The workers for a request: 0 or less counts back from the usable
// processors; never more than there are entries, and at least one.
std::expected<size_t, FingerprintWorkerError> thread_count(int32_t requested, size_t entries);

// Entries a worker takes at a time: enough that the shared counter is rarely
// touched, few enough that the workers finish close together.
inline constexpr size_t kRunLength = 16;

// `compute(i)` gives entry i's value or error; an absent entry (`present(i)`
// false) gives an absent result.
template <class Value, class Error, class Present, class Compute>
std::expected<std::vector<std::optional<Value>>, Error> run_bulk(size_t n, int32_t num_threads, Present&& present,
                                                                  Compute&& compute,
                                                                  Error (*wrap)(FingerprintWorkerError)) {
  auto threads = thread_count(num_threads, n);
  if (!threads) return std::unexpected(wrap(std::move(threads.error())));
  const size_t t = *threads;
  std::vector<std::optional<Value>> out(n);
  if (t <= 1) {
    for (size_t i = 0; i < n; ++i) {
      if (!present(i)) continue;
      auto r = compute(i);
      if (!r) return std::unexpected(std::move(r.error()));
      out[i] = std::move(*r);
    }
    return out;
  }
  // Each worker keeps only its lowest failing entry: workers take their
  // runs in increasing order, so its first failure is that entry.
  struct Failure {
    size_t index = SIZE_MAX;
    std::optional<Error> error;
  };
  std::vector<Failure> failures(t);
  std::vector<uint8_t> panicked(t, 0);
  // Memory running out in a worker is the caller's to see, as it is on the
  // sequential path, not a fault of the worker.
  std::vector<std::exception_ptr> exhausted(t);
  std::atomic<size_t> next{0};
  // A fixed split waits for its slowest share: on a busy machine one worker
  // that loses its core holds up the whole call. Short runs taken as the
  // workers come free let the others finish its share.
  const std::function<void(size_t)> work = [&](size_t k) {
    try {
      for (;;) {
        const size_t first = next.fetch_add(kRunLength, std::memory_order_relaxed);
        if (first >= n) return;
        const size_t last = std::min(n, first + kRunLength);
        for (size_t i = first; i < last; ++i) {
          if (!present(i)) continue;
          auto r = compute(i);
          if (r) {
            out[i] = std::move(*r);
          } else if (i < failures[k].index) {
            failures[k] = {i, std::move(r.error())};
          }
        }
      }
    } catch (const std::bad_alloc&) {
      exhausted[k] = std::current_exception();
    } catch (...) {
      panicked[k] = 1;
    }
  };
  // The calling thread is the first worker.
  if (auto started = worker_pool::run(t, work); !started) {
    return std::unexpected(wrap(FingerprintWorkerError::ThreadSpawn{std::move(started.error())}));
  }
  for (uint8_t p : panicked) {
    if (p) return std::unexpected(wrap(FingerprintWorkerError::Panic{}));
  }
  for (const std::exception_ptr& e : exhausted) {
    if (e) std::rethrow_exception(e);
  }
  const Failure* lowest = nullptr;
  for (const Failure& f : failures) {
    if (f.error && (lowest == nullptr || f.index < lowest->index)) lowest = &f;
  }
  if (lowest != nullptr) return std::unexpected(*lowest->error);
  return out;
}

}  // namespace brevantis::fingerprints::fingerprint_bulk
