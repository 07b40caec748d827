/*
 * Turns a requested thread count into a worker count for the given items, rewrapping a failed
 * selection as an alignment error.
 */
#include "alignment/workers.hpp"

#include "threads/worker_pool.hpp"

namespace brevantis::alignment {

std::expected<size_t, AlignmentError> resolve_workers(int32_t requested, size_t items) {
  auto workers = threads::worker_pool::workers_for(requested, items);
  if (!workers)
    return std::unexpected(AlignmentError::ThreadSelection{
        threads::platform_threads::ThreadSelectionError{std::move(workers).error()}});
  return *workers;
}

}  // namespace brevantis::alignment
