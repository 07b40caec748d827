// Counts heap allocations per thread so that benchmarks can show how many a
// molecule costs and whether that number grows with its size. Only the plain
// allocation function is replaced: the array, nothrow and sized-delete forms
// of the standard library forward to it and to free().

#include "allocation_count.hpp"

#include <cstdlib>
#include <new>

namespace {
thread_local uint64_t allocations = 0;
}

namespace brevantis::bench {
uint64_t allocations_so_far() { return allocations; }
}  // namespace brevantis::bench

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
