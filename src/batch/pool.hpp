#pragma once

// The process-wide worker pool of the batch calls: one cached pool, replaced
// when a call asks for another worker count, on which a call maps its
// per-record step over the indices of its records. Work is stolen between
// workers, so the split of the range adapts to uneven records.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "batch/error_mode.hpp"

namespace brevantis::batch {

// The most threads a pool is built with; a larger request gets this many.
inline constexpr uint64_t kMaxPoolThreads = 0xFFFF;

class WorkerPool {
 public:
  explicit WorkerPool(size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  size_t threads() const { return threads_; }
  // Calls `step` once for every index below `count`, inside this pool; the
  // calling thread waits until all are done and takes part in the work.
  void for_each_index(size_t count, const std::function<void(size_t)>& step);

 private:
  struct Arena;
  size_t threads_;
  std::unique_ptr<Arena> arena_;
};

// The cached pool of `n_jobs` threads (at least 1), built when the cache
// holds none of that count.
std::expected<std::shared_ptr<WorkerPool>, BatchValidationError> thread_pool(uint64_t n_jobs);

// The thread count of the pool whose worker is running the caller, if any.
std::optional<size_t> current_pool_threads();

// Runs `step` for every index below `count` on a pool of `jobs` workers,
// capped at the count: directly in the caller's own pool when it is a worker
// of one of that size, else on the cached pool.
std::expected<void, BatchValidationError> run_indexed(uint64_t jobs, size_t count,
                                                      const std::function<void(size_t)>& step);

// The results of `step` over the indices below `count`, in index order,
// whatever the order they were computed in.
template <class R, class F>
std::expected<std::vector<R>, BatchValidationError> map_indexed(uint64_t jobs, size_t count, F&& step) {
  std::vector<std::optional<R>> slots(count);
  auto ran = run_indexed(jobs, count, [&](size_t i) { slots[i].emplace(step(i)); });
  if (!ran) return std::unexpected(std::move(ran).error());
  std::vector<R> out;
  out.reserve(count);
  for (auto& s : slots) out.push_back(std::move(*s));
  return out;
}

}  // namespace brevantis::batch
