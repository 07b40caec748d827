#pragma once

// A Mersenne-Twister recurrence with four words of state: cheap to seed per
// environment, so that the extra bits of a feature depend on its id alone.

#include <cstdint>

namespace brevantis::fingerprints::rng {

class MtEngine {
 public:
  explicit MtEngine(uint32_t seed) { this->seed(seed); }
  void seed(uint32_t s);
  uint32_t next_u32();

 private:
  uint32_t x_[4] = {};
  uint32_t index_ = 4;
};

}  // namespace brevantis::fingerprints::rng
