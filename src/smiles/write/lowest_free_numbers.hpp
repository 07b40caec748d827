#pragma once

// The lowest free number of 1..limit, taken and released in any order: the
// numbers released below the highest ever taken wait in a min-heap, so both
// steps cost the logarithm of the numbers in use rather than a scan of them.
// Releasing the number taken last, the usual case of a ring closed before
// the next one opens, only moves the free run down and leaves the heap be.
// Ring-closure numbers and their written digits are given this way.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace brevantis::smiles::writer {

class LowestFreeNumbers {
 public:
  explicit LowestFreeNumbers(uint32_t limit) : limit_(limit) {}

  // The lowest free number, now in use; 0 when all of 1..limit are. The
  // run's steps are inline, as each ring of a written text takes a number
  // and releases it; the heap's are not.
  uint32_t take() {
    if (!released_.empty())
      return take_released();
    if (next_ > limit_) return 0;
    return next_++;
  }
  // Frees `n`, which must be in use.
  void release(uint32_t n) {
    // Every number in the heap is below `n` then, so the run may start at it.
    if (n + 1 == next_) {
      next_ = n;
      return;
    }
    keep_released(n);
  }
  // Every number free again.
  void reset() {
    released_.clear();
    next_ = 1;
  }

 private:
  uint32_t take_released() {
    std::pop_heap(released_.begin(), released_.end(), std::greater<>{});
    const uint32_t n = released_.back();
    released_.pop_back();
    return n;
  }
  void keep_released(uint32_t n) {
    released_.push_back(n);
    std::push_heap(released_.begin(), released_.end(), std::greater<>{});
  }

  std::vector<uint32_t> released_;
  uint32_t next_ = 1;  // every number from here on is free
  uint32_t limit_;
};

}  // namespace brevantis::smiles::writer
