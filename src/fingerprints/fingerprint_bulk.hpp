#pragma once

// One fingerprint per entry of a list, on worker threads: the list is split
// strided over the workers and the results are merged back in input order.
// The error of the lowest failing entry wins, whatever the thread count.

#include <cstdint>
#include <exception>
#include <expected>
#include <optional>
#include <thread>
#include <vector>

#include "fingerprints/fingerprint_errors.hpp"
#include "support/threads.hpp"

namespace brevantis::fingerprints::fingerprint_bulk {

// The workers for a request: 0 or less counts back from the usable
// processors; never more than there are entries, and at least one.
std::expected<size_t, FingerprintWorkerError> thread_count(int32_t requested, size_t entries);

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
  std::vector<std::optional<Error>> errors(n);
  std::vector<uint8_t> panicked(t, 0);
  {
    std::vector<std::jthread> workers;
    workers.reserve(t);
    for (size_t k = 0; k < t; ++k) {
      workers.emplace_back([&, k] {
        try {
          for (size_t i = k; i < n; i += t) {
            if (!present(i)) continue;
            auto r = compute(i);
            if (r) {
              out[i] = std::move(*r);
            } else {
              errors[i] = std::move(r.error());
            }
          }
        } catch (...) {
          panicked[k] = 1;
        }
      });
    }
  }
  for (uint8_t p : panicked) {
    if (p) return std::unexpected(wrap(FingerprintWorkerError::Panic{}));
  }
  for (auto& e : errors) {
    if (e) return std::unexpected(std::move(*e));
  }
  return out;
}

}  // namespace brevantis::fingerprints::fingerprint_bulk
