#pragma once

// The number of worker threads for a caller's request: a positive request
// is used as given, zero or a negative one counts back from the processors
// this process may use.

#include <cstdint>
#include <expected>
#include <string_view>

#include "threads/threads_errors.hpp"

namespace brevantis::threads::platform_threads {

// r > 0: r. Otherwise the usable processor count less |r|, at least 1.
// Nothing is cached: every request that needs the count reads it again.
std::expected<int32_t, ThreadCountError> num_threads_to_use(int32_t requested);

// The count for a request on `usable` processors, once that count is known.
int32_t count_back(uint32_t usable, int32_t requested);

// The processors this process may run on: the online processors, narrowed
// by the affinity mask and by a cgroup CPU quota when one is set.
std::expected<uint32_t, ThreadCountError> usable_cpu_count();

// The count of the kernel's list of online processors.
std::expected<uint32_t, ThreadCountError> online_cpu_count();

// Counts the processors of a list in the kernel's form ("0-3,8,10-11").
// An empty list counts 0.
std::expected<uint32_t, ThreadCountError> parse_cpu_online_list(std::string_view text);

}  // namespace brevantis::threads::platform_threads
