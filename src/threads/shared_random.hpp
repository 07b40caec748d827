#pragma once

// The process-wide pseudo-random source: one minimal-standard generator
// (state x 48271 mod 2^31 - 1), 42 when the process starts, behind one
// mutex. Random SMILES and random starting coordinates draw from it, so a
// seed given to either reproduces the shared sequence from there on.

#include <cstdint>
#include <mutex>

namespace brevantis::threads::shared_random {

// Holds the generator for as long as it lives: the draws of one call come
// from one unbroken stretch of the sequence.
class Lease {
 public:
  Lease();
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  // A seed that is positive read as a signed 32-bit value restarts the
  // sequence from it (2^31 - 1, which the generator would never leave, from
  // 1); any other seed continues where the last user left off.
  void seed(uint32_t seed);
  uint32_t& state();

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace brevantis::threads::shared_random
