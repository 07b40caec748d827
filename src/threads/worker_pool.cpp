#include "threads/worker_pool.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <semaphore>
#include <system_error>
#include <thread>
#include <vector>

#include "threads/threads.hpp"

namespace brevantis::threads::worker_pool {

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

// Grows the pool towards `wanted` helpers, as far as the system lets it.
void grow(Pool& pool, size_t wanted) {
  while (pool.helpers.size() < wanted) {
    auto helper = std::make_unique<Helper>();
    try {
      helper->thread = std::thread(helper_loop, &pool, helper.get(), pool.helpers.size());
    } catch (const std::system_error&) {
      return;
    }
    pool.helpers.push_back(std::move(helper));
  }
}

void run_on_own_threads(size_t workers, const std::function<void(size_t)>& work) {
  size_t started = 1;
  {
    std::vector<std::jthread> threads;
    threads.reserve(workers - 1);
    try {
      for (; started < workers; ++started) threads.emplace_back(work, started);
    } catch (const std::system_error&) {
    }
    work(0);
  }
  for (size_t k = started; k < workers; ++k) work(k);
}

}  // namespace

size_t capped_workers(uint64_t requested, size_t items) {
  return static_cast<size_t>(std::max<uint64_t>(1, std::min<uint64_t>(requested, items)));
}

std::expected<size_t, platform_threads::ThreadCountError> workers_for(int32_t requested, size_t items) {
  auto count = platform_threads::num_threads_to_use(requested);
  if (!count) return std::unexpected(std::move(count).error());
  return capped_workers(static_cast<uint64_t>(*count), items);
}

void run(size_t workers, const std::function<void(size_t)>& work) {
  if (workers <= 1) {
    work(0);
    return;
  }
  Pool& pool = *current_pool();
  std::unique_lock run_lock(pool.run_mutex, std::try_to_lock);
  if (!run_lock || workers - 1 > kKeptHelpers) return run_on_own_threads(workers, work);
  grow(pool, workers - 1);
  const size_t helpers = std::min(workers - 1, pool.helpers.size());
  pool.job = &work;
  pool.pending.store(helpers, std::memory_order_relaxed);
  for (size_t i = 0; i < helpers; ++i) pool.helpers[i]->wake.release();
  work(0);
  if (helpers != 0) pool.done.acquire();
  pool.job = nullptr;
  for (size_t k = helpers + 1; k < workers; ++k) work(k);
}

void for_each_index(size_t workers, size_t count, const std::function<void(size_t)>& step, size_t run_length) {
  for_each_index_in_order(workers, count, step, [](size_t, size_t) {}, SIZE_MAX, run_length);
}

void for_each_index_in_order(size_t workers, size_t count, const std::function<void(size_t)>& step,
                             const std::function<void(size_t, size_t)>& take, size_t take_at_least,
                             size_t run_length) {
  if (count == 0) return;
  workers = capped_workers(workers, count);
  // Short runs for a short list, so that every worker gets a share of a few
  // slow items too.
  run_length = std::clamp<size_t>(count / (4 * workers), 1, std::max<size_t>(run_length, 1));
  const size_t runs = (count + run_length - 1) / run_length;
  // A run's flag is set by the worker that computed it, after its results.
  std::unique_ptr<std::atomic<bool>[]> finished(new std::atomic<bool>[runs]);
  for (size_t r = 0; r < runs; ++r) finished[r].store(false, std::memory_order_relaxed);
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr first_fault;
  std::mutex fault_mutex;
  // The calling thread's record: runs below `finished_runs` are all
  // finished, those below `taken_runs` have gone to `take`.
  size_t finished_runs = 0;
  size_t taken_runs = 0;
  auto hand_over = [&](size_t at_least) {
    while (finished_runs < runs && finished[finished_runs].load(std::memory_order_acquire)) ++finished_runs;
    const size_t first = std::min(count, taken_runs * run_length);
    const size_t last = std::min(count, finished_runs * run_length);
    if (last == first || (last - first < at_least && last != count)) return;
    take(first, last);
    taken_runs = finished_runs;
  };
  run(workers, [&](size_t k) {
    try {
      while (!failed.load(std::memory_order_relaxed)) {
        const size_t r = next.fetch_add(1, std::memory_order_relaxed);
        if (r >= runs) return;
        const size_t last = std::min(count, (r + 1) * run_length);
        for (size_t i = r * run_length; i < last; ++i) step(i);
        finished[r].store(true, std::memory_order_release);
        if (k == 0) hand_over(take_at_least);
      }
    } catch (...) {
      std::lock_guard lock(fault_mutex);
      if (!first_fault) first_fault = std::current_exception();
      failed.store(true, std::memory_order_relaxed);
    }
  });
  if (first_fault) std::rethrow_exception(first_fault);
  hand_over(0);
}

size_t helper_wakeups() { return wakeups.load(std::memory_order_relaxed); }

}  // namespace brevantis::threads::worker_pool
