#include "batch/pool.hpp"

#include "support/worker_pool.hpp"

namespace brevantis::batch {

void run_indexed(uint64_t jobs, size_t count, const std::function<void(size_t)>& step) {
  support::worker_pool::for_each_index(support::worker_pool::capped_workers(jobs, count), count, step);
}

}  // namespace brevantis::batch
