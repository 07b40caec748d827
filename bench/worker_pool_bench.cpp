// A narrow run of the worker pool after a wide one has left its
// helpers parked: the run's cost should follow its own width, not the
// number of helpers kept.
#include <benchmark/benchmark.h>

#include <atomic>

#include "threads/worker_pool.hpp"

namespace {

namespace pool = brevantis::threads::worker_pool;

void BM_PoolNarrowAfterWide(benchmark::State& state) {
  std::atomic<size_t> sink{0};
  const auto work = [&](size_t k) { sink.fetch_add(k, std::memory_order_relaxed); };
  pool::run(pool::kKeptHelpers + 1, work);
  const size_t workers = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    pool::run(workers, work);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PoolNarrowAfterWide)->Arg(2)->Arg(4)->UseRealTime();

}  // namespace
