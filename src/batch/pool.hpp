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

// The optional results of `step` over the indices below `count`, each
// written by its worker straight into its index's slot, so that nothing is
// left to move on the calling thread once the workers are done.
template <class R, class F>
std::vector<std::optional<R>> fill_indexed(uint64_t jobs, size_t count, F&& step) {
  std::vector<std::optional<R>> slots(count);
  run_indexed(jobs, count, [&](size_t i) { slots[i] = step(i); });
  return slots;
}

// The results of `step` over the indices below `count`, in index order,
// whatever the order they were computed in.
template <class R, class F>
std::vector<R> map_indexed(uint64_t jobs, size_t count, F&& step) {
  std::vector<std::optional<R>> slots(count);
  run_indexed(jobs, count, [&](size_t i) { slots[i].emplace(step(i)); });
  std::vector<R> out;
  out.reserve(count);
  for (auto& s : slots) out.push_back(std::move(*s));
  return out;
}

}  // namespace brevantis::batch
