/*
 * Lends one function-local generator state to whichever Lease holds the mutex.
 */
#include "threads/shared_random.hpp"

namespace brevantis::threads::shared_random {
namespace {

std::mutex& generator_mutex() {
  static std::mutex m;
  return m;
}

uint32_t& generator_state() {
  static uint32_t state = 42;
  return state;
}

}  // namespace

Lease::Lease() : lock_(generator_mutex()) {}

void Lease::seed(uint32_t seed) {
  if (static_cast<int32_t>(seed) <= 0) return;
  generator_state() = seed == 2147483647u ? 1u : seed;
}

// The reference outlasts the lock, so use it only while this Lease lives.
uint32_t& Lease::state() { return generator_state(); }

}  // namespace brevantis::threads::shared_random
