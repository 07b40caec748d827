#pragma once

// Heap allocations made by the calling thread since it started, counted by
// the benchmark binary's replacement of the global allocation function.

#include <cstdint>

namespace brevantis::bench {

uint64_t allocations_so_far();

}  // namespace brevantis::bench
