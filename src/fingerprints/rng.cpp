/*
 * Steps a generator with four words of state, refilled in place four at a time and tempered word
 * by word on output. Seeding marks the block as used up, so the first draw refills it.
 */
#include "fingerprints/rng.hpp"

namespace brevantis::fingerprints::rng {

namespace {
constexpr uint32_t kMatrix = 0x9908b0dfu;
constexpr uint32_t kUpper = 0x80000000u;
constexpr uint32_t kLower = 0x7fffffffu;
}  // namespace

void MtEngine::seed(uint32_t s) {
  x_[0] = s;
  for (uint32_t i = 1; i < 4; ++i) x_[i] = 1812433253u * (x_[i - 1] ^ (x_[i - 1] >> 30)) + i;
  uint32_t y = x_[1] ^ x_[3];
  y = (y & kUpper) ? ((y ^ kMatrix) << 1) | 1u : y << 1;
  x_[0] = (x_[0] & kUpper) | (y & kLower);
  // The recurrence maps an all-zero state to itself, so one bit is forced on.
  if ((x_[0] | x_[1] | x_[2] | x_[3]) == 0) x_[0] = kUpper;
  index_ = 4;
}

uint32_t MtEngine::next_u32() {
  if (index_ == 4) {
    for (uint32_t k = 0; k < 4; ++k) {
      const uint32_t y = (x_[k] & kUpper) | (x_[(k + 1) % 4] & kLower);
      x_[k] = x_[(k + 2) % 4] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
    }
    index_ = 0;
  }
  uint32_t z = x_[index_++];
  z ^= z >> 11;
  z ^= (z << 7) & 0x9d2c5680u;
  z ^= (z << 15) & 0xefc60000u;
  z ^= z >> 18;
  return z;
}

}  // namespace brevantis::fingerprints::rng
