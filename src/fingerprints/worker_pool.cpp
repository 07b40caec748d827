#include "fingerprints/worker_pool.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <semaphore>
#include <system_error>
#include <thread>
#include <vector>

namespace brevantis::fingerprints::worker_pool {

namespace {

// Each helper parks on its own signal, so that a run wakes exactly the
// helpers it uses however many earlier, wider runs left parked.
struct Helper {
  std::binary_semaphore wake{0};
  std::thread thread;
};

// The job and the count of helpers still at it are written before the
// helpers are signalled; the last helper to finish signals `done`.
struct Pool {
  std::mutex run_mutex;
  std::vector<std::unique_ptr<Helper>> helpers;
  const std::function<void(size_t)>* job = nullptr;
  std::atomic<size_t> pending{0};
  std::binary_semaphore done{0};
};

std::atomic<size_t> wakeups{0};

void helper_loop(Pool* pool, Helper* self, size_t index) {
  for (;;) {
    self->wake.acquire();
    wakeups.fetch_add(1, std::memory_order_relaxed);
    (*pool->job)(index + 1);
    if (pool->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) pool->done.release();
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

// Grows the pool to `wanted` helpers, or as far as the system lets it; the
// failure is the system's text.
std::string grow(Pool& pool, size_t wanted) {
  while (pool.helpers.size() < wanted) {
    auto helper = std::make_unique<Helper>();
    try {
      helper->thread = std::thread(helper_loop, &pool, helper.get(), pool.helpers.size());
    } catch (const std::system_error& e) {
      return e.what();
    }
    pool.helpers.push_back(std::move(helper));
  }
  return {};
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
  std::string failure = grow(pool, workers - 1);
  const size_t helpers = std::min(workers - 1, pool.helpers.size());
  pool.job = &work;
  pool.pending.store(helpers, std::memory_order_relaxed);
  for (size_t i = 0; i < helpers; ++i) pool.helpers[i]->wake.release();
  work(0);
  if (helpers != 0) pool.done.acquire();
  pool.job = nullptr;
  if (!failure.empty()) return std::unexpected(std::move(failure));
  return {};
}

size_t helper_wakeups() { return wakeups.load(std::memory_order_relaxed); }

}  // namespace brevantis::fingerprints::worker_pool
