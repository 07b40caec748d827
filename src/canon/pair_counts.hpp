#pragma once

// Counts keyed by an ordered pair of 32-bit ids, in one open-addressed table.
// The class tracker keeps one for every pair of classes that ever shared an
// edge; a node-based map would allocate (and free) each entry on its own.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace brevantis::canon {

class PairCounts {
 public:
  // Empties the table, sized for about `expected` pairs.
  void reset(size_t expected) {
    const size_t capacity = std::bit_ceil(std::max<size_t>(16, expected * 2));
    slots_.assign(capacity, Slot{kEmpty, 0});
    mask_ = capacity - 1;
    size_ = 0;
  }

  uint32_t get(uint32_t a, uint32_t b) const {
    const uint64_t key = pair_key(a, b);
    for (size_t i = home(key);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.key == key) return s.count;
      if (s.key == kEmpty) return 0;
    }
  }

  // The pair's count, entered as 0 if absent.
  uint32_t& at(uint32_t a, uint32_t b) {
    const uint64_t key = pair_key(a, b);
    for (size_t i = home(key);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.key == key) return s.count;
      if (s.key == kEmpty) {
        if ((size_ + 1) * 2 > slots_.size()) {
          grow();
          return at(a, b);
        }
        ++size_;
        s.key = key;
        return s.count;
      }
    }
  }

 private:
  struct Slot {
    uint64_t key;
    uint32_t count;
  };
  // No pair of 32-bit ids gives this key: ids stay below 2^32 - 1.
  static constexpr uint64_t kEmpty = ~uint64_t{0};

  static uint64_t pair_key(uint32_t a, uint32_t b) { return (uint64_t{a} << 32) | b; }
  size_t home(uint64_t key) const {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{kEmpty, 0});
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.key == kEmpty) continue;
      size_t i = home(s.key);
      while (slots_[i].key != kEmpty) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t size_ = 0;
};

}  // namespace brevantis::canon
