#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fingerprints/worker_pool.hpp"

namespace brevantis::fingerprints {
namespace {

// Every worker index runs once per run, run after run on the kept helpers,
// and for runs wider than the pool keeps.
TEST(WorkerPool, EveryWorkerRunsOncePerRun) {
  for (size_t workers : {size_t{1}, size_t{2}, size_t{5}, size_t{3}, worker_pool::kKeptHelpers + 3}) {
    std::vector<std::atomic<int>> runs(workers);
    ASSERT_TRUE(worker_pool::run(workers, [&](size_t k) { ++runs[k]; }).has_value());
    for (size_t k = 0; k < workers; ++k) EXPECT_EQ(runs[k].load(), 1) << workers << " " << k;
  }
}

// After a wide run has grown the pool, a narrow run wakes only the one
// helper it uses, not every parked one.
TEST(WorkerPool, NarrowRunWakesOnlyItsHelpers) {
  ASSERT_TRUE(worker_pool::run(9, [](size_t) {}).has_value());
  for (size_t workers : {size_t{2}, size_t{4}, size_t{9}, size_t{2}}) {
    const size_t before = worker_pool::helper_wakeups();
    std::vector<std::atomic<int>> runs(workers);
    ASSERT_TRUE(worker_pool::run(workers, [&](size_t k) { ++runs[k]; }).has_value());
    EXPECT_EQ(worker_pool::helper_wakeups() - before, workers - 1) << workers;
    for (size_t k = 0; k < workers; ++k) EXPECT_EQ(runs[k].load(), 1) << workers << " " << k;
  }
}

// A run started from inside a worker, or from another thread while a run
// holds the helpers, gets threads of its own instead of waiting for them.
TEST(WorkerPool, NestedAndConcurrentRunsFinish) {
  std::atomic<int> inner{0};
  ASSERT_TRUE(worker_pool::run(3, [&](size_t) {
                ASSERT_TRUE(worker_pool::run(2, [&](size_t) { ++inner; }).has_value());
              }).has_value());
  EXPECT_EQ(inner.load(), 6);

  std::atomic<int> total{0};
  std::vector<std::jthread> callers;
  for (int c = 0; c < 4; ++c) {
    callers.emplace_back([&] {
      for (int r = 0; r < 20; ++r) ASSERT_TRUE(worker_pool::run(3, [&](size_t) { ++total; }).has_value());
    });
  }
  callers.clear();
  EXPECT_EQ(total.load(), 4 * 20 * 3);
}

}  // namespace
}  // namespace brevantis::fingerprints
