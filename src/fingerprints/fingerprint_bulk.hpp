#pragma once

// One fingerprint per entry of a list, on the process's worker pool: the
// workers take the list in short runs from a shared counter and each
// result lands at its entry's place, so the output is in input order. The
// error of the lowest failing entry wins, whatever the thread count, with
// one rank above it: a run fails as if every entry were prepared before any
// was computed, so the lowest entry whose preparation fails wins over every
// computation failure. The preparation still runs on the workers, next to
// the computation, because it is most of a run's work.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "fingerprints/fingerprint_errors.hpp"
#include "threads/worker_pool.hpp"

namespace brevantis::fingerprints::fingerprint_bulk {

// The workers for a request: 0 or less counts back from the usable
// processors; never more than there are entries, and at least one.
std::expected<size_t, FingerprintWorkerError> thread_count(int32_t requested, size_t entries);

// Entries a worker takes at a time: enough that the shared counter is rarely
// touched, few enough that the workers finish close together.
inline constexpr size_t kRunLength = 16;

// The error rule needs to tell the two kinds apart; every run error holds
// its preparation failures in a `Preparation` variant.
template <class Error>
bool is_preparation(const Error& e) {
  return e.template is<typename Error::Preparation>();
}

// The first entry from `first` on whose preparation fails, found without
// computing anything: what a run reports when it cannot compute, or when
// its first computation failure comes before any preparation failure.
template <class Error, class Present, class Prepare>
std::optional<Error> first_preparation_error(size_t first, size_t n, Present& present, Prepare& prepare) {
  for (size_t i = first; i < n; ++i) {
    if (!present(i)) continue;
    if (std::optional<Error> e = prepare(i)) return e;
  }
  return std::nullopt;
}

// The lowest failing entry of each kind that a worker met. Workers take
// their runs in increasing order, so the first failure of a kind is its
// lowest.
template <class Error>
struct Failures {
  size_t preparation_index = SIZE_MAX;
  std::optional<Error> preparation;
  size_t computation_index = SIZE_MAX;
  std::optional<Error> computation;

  void record(size_t i, Error&& e) {
    if (is_preparation(e)) {
      if (i < preparation_index) {
        preparation_index = i;
        preparation = std::move(e);
      }
    } else if (i < computation_index) {
      computation_index = i;
      computation = std::move(e);
    }
  }
};

template <class Error>
std::optional<Error> run_error(Failures<Error>& failures) {
  if (failures.preparation) return std::move(failures.preparation);
  return std::move(failures.computation);
}

// The entries a run hands over while it runs: [first, last) are final and
// may be moved out of `out` (see `run_bulk`).
template <class Value>
using EntriesTaker = std::function<void(size_t first, size_t last, std::vector<std::optional<Value>>& out)>;

// `compute(i)` prepares and computes entry i, giving its value or error;
// `prepare(i)` only prepares it, giving its preparation error if any. An
// absent entry (`present(i)` false) gives an absent result. With `take`, the
// calling thread gets the finished entries in order while the workers
// compute the rest (every entry once, on a run that succeeds).
template <class Value, class Error, class Present, class Prepare, class Compute>
std::expected<std::vector<std::optional<Value>>, Error> run_bulk(size_t n, int32_t num_threads,
                                                                 Present&& present, Prepare&& prepare,
                                                                 Compute&& compute,
                                                                 Error (*wrap)(FingerprintWorkerError),
                                                                 const EntriesTaker<Value>& take = {}) {
  auto threads = thread_count(num_threads, n);
  if (!threads) {
    if (auto e = first_preparation_error<Error>(0, n, present, prepare))
      return std::unexpected(std::move(*e));
    return std::unexpected(wrap(std::move(threads.error())));
  }
  const size_t t = *threads;
  std::vector<std::optional<Value>> out(n);
  if (t <= 1) {
    for (size_t i = 0; i < n; ++i) {
      if (!present(i)) continue;
      auto r = compute(i);
      if (!r) {
        if (!is_preparation(r.error())) {
          if (auto e = first_preparation_error<Error>(i + 1, n, present, prepare)) {
            return std::unexpected(std::move(*e));
          }
        }
        return std::unexpected(std::move(r.error()));
      }
      out[i] = std::move(*r);
    }
    if (take && n != 0) take(0, n, out);
    return out;
  }
  // Failures are rare, so one record under a lock keeps the lowest of each
  // kind whichever worker met them.
  std::mutex faults;
  Failures<Error> failures;
  bool panicked = false;
  // Memory running out in a worker is the caller's to see, as it is on the
  // sequential path, not a fault of the worker.
  std::exception_ptr exhausted;
  const auto step = [&](size_t i) {
    if (!present(i)) return;
    try {
      auto r = compute(i);
      if (r) {
        out[i] = std::move(*r);
        return;
      }
      const std::lock_guard lock(faults);
      failures.record(i, std::move(r.error()));
    } catch (const std::bad_alloc&) {
      const std::lock_guard lock(faults);
      if (!exhausted) exhausted = std::current_exception();
    } catch (...) {
      const std::lock_guard lock(faults);
      panicked = true;
    }
  };
  // Short runs taken from a shared counter as the workers come free: on a
  // busy machine a worker that loses its core does not hold up the call.
  // The calling thread is the first worker.
  if (take) {
    threads::worker_pool::for_each_index_in_order(
        t, n, step, [&](size_t first, size_t last) { take(first, last, out); }, 256, kRunLength);
  } else {
    threads::worker_pool::for_each_index(t, n, step, kRunLength);
  }
  if (panicked) return std::unexpected(wrap(FingerprintWorkerError::Panic{}));
  if (exhausted) std::rethrow_exception(exhausted);
  if (auto e = run_error(failures)) return std::unexpected(std::move(*e));
  return out;
}

}  // namespace brevantis::fingerprints::fingerprint_bulk
