#include "fingerprints/worker_pool.hpp"

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace brevantis::fingerprints::worker_pool {

namespace {

// Helper i takes part in a run when i is below `active`; a new run is told
// by a new generation, and the caller waits until `pending` is back at 0.
struct Pool {
  std::mutex run_mutex;
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable done;
  std::vector<std::thread> helpers;
  uint64_t generation = 0;
  size_t active = 0;
  size_t pending = 0;
  const std::function<void(size_t)>* job = nullptr;
};

// `seen` is the generation before the run the helper was started for, so
// that it takes part in that run however late it first gets the lock.
void helper_loop(Pool* pool, size_t index, uint64_t seen) {
  std::unique_lock lock(pool->mutex);
  for (;;) {
    pool->wake.wait(lock, [&] { return pool->generation != seen; });
    seen = pool->generation;
    if (index >= pool->active) continue;
    const auto* job = pool->job;
    lock.unlock();
    (*job)(index + 1);
    lock.lock();
    if (--pool->pending == 0) pool->done.notify_one();
  }
}

// The pool lives as long as the process, its helpers parked between runs.
// A child process made by fork has none of its parent's helpers, so it
// starts from a fresh pool (the parent's record is left behind).
Pool*& current_pool() {
  static Pool* pool = [] {
    pthread_atfork(nullptr, nullptr, [] { current_pool() = new Pool; });
    return new Pool;
  }();
  return pool;
}

std::expected<void, std::string> run_on_own_threads(size_t workers, const std::function<void(size_t)>& work) {
  std::string failure;
  {
    std::vector<std::jthread> threads;
    threads.reserve(workers - 1);
    for (size_t k = 1; k < workers && failure.empty(); ++k) {
      try {
        threads.emplace_back(work, k);
      } catch (const std::system_error& e) {
        failure = e.what();
      }
    }
    work(0);
  }
  if (!failure.empty()) return std::unexpected(std::move(failure));
  return {};
}

}  // namespace

std::expected<void, std::string> run(size_t workers, const std::function<void(size_t)>& work) {
  if (workers <= 1) {
    work(0);
    return {};
  }
  Pool& pool = *current_pool();
  std::unique_lock run_lock(pool.run_mutex, std::try_to_lock);
  if (!run_lock || workers - 1 > kKeptHelpers) return run_on_own_threads(workers, work);
  std::string failure;
  size_t helpers = workers - 1;
  {
    std::lock_guard lock(pool.mutex);
    while (pool.helpers.size() < helpers) {
      try {
        pool.helpers.emplace_back(helper_loop, &pool, pool.helpers.size(), pool.generation);
      } catch (const std::system_error& e) {
        failure = e.what();
        helpers = pool.helpers.size();
        break;
      }
    }
    pool.job = &work;
    pool.active = helpers;
    pool.pending = helpers;
    ++pool.generation;
  }
  pool.wake.notify_all();
  work(0);
  {
    std::unique_lock lock(pool.mutex);
    pool.done.wait(lock, [&] { return pool.pending == 0; });
    pool.job = nullptr;
  }
  if (!failure.empty()) return std::unexpected(std::move(failure));
  return {};
}

}  // namespace brevantis::fingerprints::worker_pool
