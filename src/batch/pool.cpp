#include "batch/pool.hpp"

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "support/poison_guard.hpp"

namespace brevantis::batch {
namespace {

// The pool whose task the current thread is running.
thread_local WorkerPool* current_pool = nullptr;

struct PoolCache {
  PoisonableMutex mutex;
  std::shared_ptr<WorkerPool> pool;
};

PoolCache& cache() {
  static PoolCache c;
  return c;
}

constexpr const char* kPoisoned = "batch thread-pool cache poisoned";

}  // namespace

struct WorkerPool::Arena {
  explicit Arena(int threads) : arena(threads) { arena.initialize(); }
  tbb::task_arena arena;
};

WorkerPool::WorkerPool(size_t threads)
    : threads_(threads), arena_(std::make_unique<Arena>(static_cast<int>(threads))) {}

WorkerPool::~WorkerPool() = default;

void WorkerPool::for_each_index(size_t count, const std::function<void(size_t)>& step) {
  if (count == 0) return;
  arena_->arena.execute([&] {
    tbb::parallel_for(tbb::blocked_range<size_t>(0, count), [&](const tbb::blocked_range<size_t>& range) {
      WorkerPool* outer = std::exchange(current_pool, this);
      for (size_t i = range.begin(); i != range.end(); ++i) step(i);
      current_pool = outer;
    });
  });
}

std::expected<std::shared_ptr<WorkerPool>, BatchValidationError> thread_pool(uint64_t n_jobs) {
  PoolCache& c = cache();
  PoisonGuard guard(c.mutex);
  if (guard.poisoned()) {
    return std::unexpected(single_error("n_jobs", kPoisoned, SharedError::of(BatchIoError("", kPoisoned))));
  }
  if (c.pool && c.pool->threads() == n_jobs) return c.pool;
  const size_t threads = static_cast<size_t>(std::min(n_jobs, kMaxPoolThreads));
  std::shared_ptr<WorkerPool> built;
  try {
    built = std::make_shared<WorkerPool>(threads);
  } catch (const std::exception& e) {
    // The cache keeps what it held.
    return std::unexpected(single_error("n_jobs", e.what(), SharedError::of(BatchIoError("", e.what()))));
  }
  c.pool = built;
  return built;
}

std::optional<size_t> current_pool_threads() {
  if (current_pool == nullptr) return std::nullopt;
  return current_pool->threads();
}

std::expected<void, BatchValidationError> run_indexed(uint64_t jobs, size_t count,
                                                      const std::function<void(size_t)>& step) {
  // More workers than records would only wait.
  const uint64_t wanted = std::max<uint64_t>(1, std::min<uint64_t>(jobs, std::max<size_t>(count, 1)));
  if (current_pool != nullptr && current_pool->threads() == wanted) {
    current_pool->for_each_index(count, step);
    return {};
  }
  auto pool = thread_pool(wanted);
  if (!pool) return std::unexpected(std::move(pool).error());
  (*pool)->for_each_index(count, step);
  return {};
}

}  // namespace brevantis::batch
