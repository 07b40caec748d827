#pragma once

// Counts keyed by an ordered pair of 32-bit ids. The class tracker keeps one
// for every pair of classes that share an edge: a pair whose count falls to
// 0 leaves the table, so the table never holds more pairs than the graph has
// directed edges, whatever the number of splits, and is sized for them once.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brevantis::canon {

class PairCounts {
 public:
  // Empties the table, sized for at most `expected` pairs with counts.
  void reset(size_t expected) {
    slots_.assign(capacity_for(expected), Slot{});
    count_ = 0;
  }

  uint32_t get(uint32_t a, uint32_t b) const {
    if (slots_.empty()) return 0;
    return slots_[probe(a, b)].count;
  }

  // Adds `delta` to the pair's count (0 when absent) and returns the count
  // it had before; a count that falls to 0 takes the pair out.
  uint32_t add(uint32_t a, uint32_t b, int32_t delta) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    const size_t i = probe(a, b);
    Slot& slot = slots_[i];
    const uint32_t before = slot.count;
    const auto after = static_cast<uint32_t>(static_cast<int32_t>(before) + delta);
    if (before == 0) {
      if (after == 0) return before;
      slot = Slot{a, b, after};
      ++count_;
    } else if (after == 0) {
      erase(i);
    } else {
      slot.count = after;
    }
    return before;
  }

 private:
  // Free where the count is 0.
  struct Slot {
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t count = 0;
  };

  static size_t capacity_for(size_t count) { return std::bit_ceil(std::max<size_t>(16, 2 * count)); }

  // A full 64-bit mix, so that ids in steps or runs spread over the table.
  static uint64_t mix(uint32_t a, uint32_t b) {
    uint64_t x = (uint64_t{a} << 32) | b;
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
  }

  // The slot holding the pair, or the free slot where it would go.
  size_t probe(uint32_t a, uint32_t b) const {
    const size_t mask = slots_.size() - 1;
    size_t i = mix(a, b) & mask;
    while (slots_[i].count != 0 && (slots_[i].a != a || slots_[i].b != b)) i = (i + 1) & mask;
    return i;
  }

  // Frees slot i, moving back each later pair of its run that its probe
  // would no longer reach past the gap.
  void erase(size_t i) {
    const size_t mask = slots_.size() - 1;
    for (size_t j = (i + 1) & mask; slots_[j].count != 0; j = (j + 1) & mask) {
      const size_t home = mix(slots_[j].a, slots_[j].b) & mask;
      // Slot j stays when its home lies cyclically within (i, j].
      if (((j - home) & mask) < ((j - i) & mask)) continue;
      slots_[i] = slots_[j];
      i = j;
    }
    slots_[i] = Slot{};
    --count_;
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<size_t>(16, 2 * old.size()), Slot{});
    for (const Slot& s : old) {
      if (s.count != 0) slots_[probe(s.a, s.b)] = s;
    }
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};

}  // namespace brevantis::canon
