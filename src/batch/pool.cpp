/*
 * Hands a batch's per-record step to the process's worker pool, with the worker count first capped
 * for the number of records; the in-order form also passes along the callback that receives
 * finished ranges.
 */
#include "batch/pool.hpp"

#include "threads/worker_pool.hpp"

namespace brevantis::batch {

void run_indexed(uint64_t jobs, size_t count, const std::function<void(size_t)>& step) {
  threads::worker_pool::for_each_index(threads::worker_pool::capped_workers(jobs, count), count, step);
}

void run_indexed_in_order(uint64_t jobs, size_t count, const std::function<void(size_t)>& step,
                          const std::function<void(size_t, size_t)>& take) {
  threads::worker_pool::for_each_index_in_order(threads::worker_pool::capped_workers(jobs, count), count, step,
                                                take);
}

}  // namespace brevantis::batch
