#pragma once

// The process's one pool of worker threads. Every operation that runs on
// several threads (batch calls, bulk fingerprints, force-field lanes) runs
// here: helpers are started once and parked between runs, so a run starts
// no thread once the pool has grown to its width, and the calling thread is
// always worker 0.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>

#include "threads/threads_errors.hpp"

namespace brevantis::threads::worker_pool {

// The most helpers the pool keeps between runs; a wider run gets threads of
// its own for the call.
inline constexpr size_t kKeptHelpers = 63;

// The workers for a positive request over `items` work items: more workers
// than items would only wait, and there is always one.
size_t capped_workers(uint64_t requested, size_t items);

// The workers for a caller's signed request over `items` work items: a
// positive request as given, zero or less counting back from the processors
// this process may use; then capped as above.
std::expected<size_t, platform_threads::ThreadCountError> workers_for(int32_t requested, size_t items);

// Runs `work(k)` for every k below `workers`, k = 0 on the calling thread,
// and returns when all have returned; `work` must not throw. One run at a
// time uses the kept helpers; a run that finds them busy (another thread's
// run, or a run started from inside a worker) and a run wider than the pool
// keeps get threads of their own. A worker whose thread cannot be started
// has its `work(k)` run by the calling thread after its own, so every k
// runs whatever the system allows.
void run(size_t workers, const std::function<void(size_t)>& work);

// Calls `step(i)` once for every i below `count` on `workers` workers
// (capped at `count`), the indices taken in runs of at most `run_length`
// from a shared counter as workers come free, so a worker that loses its
// processor does not hold up the others; a short list is taken in shorter
// runs. The first exception a step throws is rethrown here once every
// worker has stopped; the steps not yet started are then skipped.
void for_each_index(size_t workers, size_t count, const std::function<void(size_t)>& step,
                    size_t run_length = 16);

// As `for_each_index`, and the calling thread hands the finished indices, in
// index order, to `take(first, last)` (the stretch [first, last)) while the
// other workers are still computing: between the runs it computes itself,
// whenever at least `take_at_least` indices in a row from the last one handed
// over are finished, and once more for the rest after every worker has
// stopped. So whatever the caller does with each result (build an object of
// the interpreter's, say) overlaps the computation, instead of following it.
// `take` runs only on the calling thread and sees every index once, in
// order; when a step throws, it sees none from that step's run on.
void for_each_index_in_order(size_t workers, size_t count, const std::function<void(size_t)>& step,
                             const std::function<void(size_t, size_t)>& take, size_t take_at_least = 256,
                             size_t run_length = 16);

// Kept helpers woken since the process began: a run wakes only the helpers
// it uses.
size_t helper_wakeups();

}  // namespace brevantis::threads::worker_pool
