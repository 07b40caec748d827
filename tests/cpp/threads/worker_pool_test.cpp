#include "threads/worker_pool.hpp"

#include "threads/threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

namespace brevantis::threads {
namespace {

// Every worker index runs once per run, run after run on the kept helpers,
// and for runs wider than the pool keeps.
TEST(WorkerPool, EveryWorkerRunsOncePerRun) {
  for (size_t workers : {size_t{1}, size_t{2}, size_t{5}, size_t{3}, worker_pool::kKeptHelpers + 3}) {
    std::vector<std::atomic<int>> runs(workers);
    worker_pool::run(workers, [&](size_t k) { ++runs[k]; });
    for (size_t k = 0; k < workers; ++k) EXPECT_EQ(runs[k].load(), 1) << workers << " " << k;
  }
}

// After a wide run has grown the pool, a narrow run wakes only the one
// helper it uses, not every parked one.
TEST(WorkerPool, NarrowRunWakesOnlyItsHelpers) {
  worker_pool::run(9, [](size_t) {});
  for (size_t workers : {size_t{2}, size_t{4}, size_t{9}, size_t{2}}) {
    const size_t before = worker_pool::helper_wakeups();
    std::vector<std::atomic<int>> runs(workers);
    worker_pool::run(workers, [&](size_t k) { ++runs[k]; });
    EXPECT_EQ(worker_pool::helper_wakeups() - before, workers - 1) << workers;
    for (size_t k = 0; k < workers; ++k) EXPECT_EQ(runs[k].load(), 1) << workers << " " << k;
  }
}

// A run started from inside a worker, or from another thread while a run
// holds the helpers, gets threads of its own instead of waiting for them.
TEST(WorkerPool, NestedAndConcurrentRunsFinish) {
  std::atomic<int> inner{0};
  worker_pool::run(3, [&](size_t) { worker_pool::run(2, [&](size_t) { ++inner; }); });
  EXPECT_EQ(inner.load(), 6);

  std::atomic<int> total{0};
  std::vector<std::jthread> callers;
  for (int c = 0; c < 4; ++c) {
    callers.emplace_back([&] {
      for (int r = 0; r < 20; ++r) worker_pool::run(3, [&](size_t) { ++total; });
    });
  }
  callers.clear();
  EXPECT_EQ(total.load(), 4 * 20 * 3);
}

// Every index runs exactly once, for lists shorter and longer than the
// workers and than a run, and on more than one thread when there is work.
TEST(WorkerPool, ForEachIndexVisitsEveryIndexOnce) {
  for (size_t count : {size_t{0}, size_t{1}, size_t{3}, size_t{17}, size_t{1000}}) {
    for (size_t workers : {size_t{1}, size_t{4}, size_t{8}}) {
      std::vector<std::atomic<int>> seen(count);
      worker_pool::for_each_index(workers, count, [&](size_t i) { ++seen[i]; });
      for (size_t i = 0; i < count; ++i) ASSERT_EQ(seen[i].load(), 1) << count << " " << workers << " " << i;
    }
  }
}

// A step's exception reaches the caller after the workers have stopped, and
// the pool runs the next call as before.
TEST(WorkerPool, ForEachIndexRethrowsAStepsException) {
  for (size_t workers : {size_t{1}, size_t{4}}) {
    std::atomic<int> ran{0};
    EXPECT_THROW(worker_pool::for_each_index(workers, 200,
                                             [&](size_t i) {
                                               ++ran;
                                               if (i == 57) throw std::runtime_error("step 57");
                                             }),
                 std::runtime_error);
    EXPECT_GE(ran.load(), 1);
  }
  std::atomic<int> after{0};
  worker_pool::for_each_index(4, 100, [&](size_t) { ++after; });
  EXPECT_EQ(after.load(), 100);
}

// The calling thread gets every index once, in order, only after its step
// has finished, and while other workers still compute. On the longest list
// the schedule is forced whatever the machine does: the helpers' steps in
// its second half wait for a hand-over before the end, and the caller's
// steps there wait until the whole first half is finished, so a sound pool
// always has a finished first half to hand over while helpers are still
// held, and a pool that hands over late (only at the end) leaves the
// helpers waiting until the guard lets them go and the test fails. A thrown
// step stops the hand-overs.
TEST(WorkerPool, ForEachIndexInOrderHandsOverFinishedIndicesInOrder) {
  const std::thread::id caller = std::this_thread::get_id();
  // Only a pool that never hands over early reaches this.
  constexpr auto kDeadlockGuard = std::chrono::seconds(20);
  for (size_t count : {size_t{1}, size_t{17}, size_t{1000}, size_t{5000}}) {
    for (size_t workers : {size_t{1}, size_t{3}, size_t{8}}) {
      const bool forced = count == 5000;
      const size_t half = count / 2;
      std::vector<std::atomic<int>> done(count);
      std::atomic<size_t> first_half_done{0};
      std::vector<size_t> taken;
      bool in_order = true;
      std::atomic<bool> early{false};
      const auto until = std::chrono::steady_clock::now() + kDeadlockGuard;
      worker_pool::for_each_index_in_order(
          workers, count,
          [&](size_t i) {
            if (forced && i >= half) {
              auto held = [&] {
                if (std::this_thread::get_id() == caller) return first_half_done.load() < half;
                return !early.load();
              };
              while (held() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
            }
            done[i].store(1, std::memory_order_relaxed);
            if (i < half) ++first_half_done;
          },
          [&](size_t first, size_t last) {
            in_order = in_order && std::this_thread::get_id() == caller && first == taken.size() && first < last;
            if (last < count) early = true;
            for (size_t i = first; i < last; ++i) {
              in_order = in_order && done[i].load(std::memory_order_relaxed) == 1;
              taken.push_back(i);
            }
          },
          64);
      EXPECT_TRUE(in_order) << count << " " << workers;
      EXPECT_EQ(taken.size(), count) << count << " " << workers;
      if (forced && workers > 1) EXPECT_TRUE(early.load()) << "no hand-over before the end, " << workers;
    }
  }
  size_t taken = 0;
  EXPECT_THROW(worker_pool::for_each_index_in_order(
                   4, 2000,
                   [](size_t i) {
                     if (i == 1500) throw std::runtime_error("step 1500");
                   },
                   [&](size_t first, size_t last) { taken += last - first; }, 1),
               std::runtime_error);
  EXPECT_LE(taken, size_t{1500});
}

// One rule for every caller: capped at the items, never below one; a signed
// request of zero or less counts back from the usable processors.
TEST(WorkerPool, WorkerCountRule) {
  struct Case {
    uint64_t requested;
    size_t items;
    size_t workers;
  };
  for (const Case& c : {Case{8, 100, 8}, Case{8, 3, 3}, Case{8, 0, 1}, Case{1, 100, 1},
                        Case{std::numeric_limits<uint64_t>::max(), 5, 5}}) {
    EXPECT_EQ(worker_pool::capped_workers(c.requested, c.items), c.workers) << c.requested << " " << c.items;
  }
  EXPECT_EQ(worker_pool::workers_for(4, 2).value(), 2u);
  EXPECT_EQ(worker_pool::workers_for(4, 10).value(), 4u);
  const auto cpus = platform_threads::usable_cpu_count();
  ASSERT_TRUE(cpus);
  EXPECT_EQ(worker_pool::workers_for(0, 1'000'000).value(), *cpus);
  EXPECT_EQ(worker_pool::workers_for(0, 2).value(), std::min<size_t>(*cpus, 2));
  EXPECT_FALSE(worker_pool::workers_for(std::numeric_limits<int32_t>::min(), 5));
}

}  // namespace
}  // namespace brevantis::threads
