#include "alignment/workers.hpp"

#include <algorithm>

#include "support/threads.hpp"

namespace brevantis::alignment {

std::expected<size_t, AlignmentError> resolve_workers(int32_t requested, size_t items) {
  auto count = support::platform_threads::num_threads_to_use(requested);
  if (!count)
    return std::unexpected(AlignmentError::ThreadSelection{
        support::platform_threads::ThreadSelectionError{std::move(count).error()}});
  const size_t workers = static_cast<size_t>(std::max<int32_t>(*count, 1));
  return std::max<size_t>(1, std::min(workers, items));
}

}  // namespace brevantis::alignment
