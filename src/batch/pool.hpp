#pragma once

// The batch calls' map of a per-record step over the indices of their
// records, on the process's worker pool.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace brevantis::batch {

// Runs `step` for every index below `count` on `jobs` workers (at least 1),
// capped at the count; the first exception of a step is rethrown here.
void run_indexed(uint64_t jobs, size_t count, const std::function<void(size_t)>& step);

// As `run_indexed`, and `take(first, last)` gets the finished indices on the
// calling thread, in index order, while the other workers compute the rest
// (see `worker_pool::for_each_index_in_order`).
void run_indexed_in_order(uint64_t jobs, size_t count, const std::function<void(size_t)>& step,
                          const std::function<void(size_t, size_t)>& take);

// The optional results of `step` over the indices below `count`, each
// written by its worker straight into its index's slot, so that nothing is
// left to move on the calling thread once the workers are done.
template <class R, class F>
std::vector<std::optional<R>> fill_indexed(uint64_t jobs, size_t count, F&& step) {
  std::vector<std::optional<R>> slots(count);
  run_indexed(jobs, count, [&](size_t i) { slots[i] = step(i); });
  return slots;
}

// As `fill_indexed`, and `take(first, last, slots)` gets the finished slots
// [first, last) on the calling thread, in index order, while the rest are
// computed; it may move their values out.
template <class R, class F, class Take>
std::vector<std::optional<R>> fill_indexed(uint64_t jobs, size_t count, F&& step, Take&& take) {
  std::vector<std::optional<R>> slots(count);
  run_indexed_in_order(
      jobs, count, [&](size_t i) { slots[i] = step(i); },
      [&](size_t first, size_t last) { take(first, last, slots); });
  return slots;
}

// The results of `step` over the indices below `count`, in index order,
// whatever the order they were computed in. The calling thread moves the
// finished results into the list while the other workers compute the rest,
// so that little is left to move once the last result is done.
template <class R, class F>
std::vector<R> map_indexed(uint64_t jobs, size_t count, F&& step) {
  std::vector<std::optional<R>> slots(count);
  std::vector<R> out;
  out.reserve(count);
  run_indexed_in_order(
      jobs, count, [&](size_t i) { slots[i].emplace(step(i)); },
      [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
          out.push_back(std::move(*slots[i]));
          slots[i].reset();
        }
      });
  return out;
}

}  // namespace brevantis::batch
