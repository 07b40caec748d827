#pragma once

// Counts keyed by an ordered pair of 32-bit ids. The class tracker keeps one
// for every pair of classes that share an edge and may be asked about: a
// pair whose count falls to 0 leaves the table, so the table never holds
// more pairs than the graph has edges, whatever the number of splits. The
// table is filled up to four fifths, at any size rather than powers of two
// only, so that a table sized for a known count takes a small constant
// number of bytes per pair (about 15) however the count falls between two
// powers of two; one that starts small doubles as pairs come.

#include <algorithm>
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
    if (over_full(count_ + 1, slots_.size())) grow();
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

  static bool over_full(size_t count, size_t slots) { return 5 * count > 4 * slots; }
  // Room for `count` pairs and the one more `add` makes room for first.
  static size_t capacity_for(size_t count) { return count + count / 4 + 16; }

  size_t home(uint32_t a, uint32_t b) const { return mix(a, b) % slots_.size(); }
  size_t next(size_t i) const { return i + 1 == slots_.size() ? 0 : i + 1; }
  // Steps from slot `from` forward to slot `to`, around the end.
  size_t steps(size_t from, size_t to) const { return to >= from ? to - from : to + slots_.size() - from; }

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
    size_t i = home(a, b);
    while (slots_[i].count != 0 && (slots_[i].a != a || slots_[i].b != b)) i = next(i);
    return i;
  }

  // Frees slot i, moving back each later pair of its run that its probe
  // would no longer reach past the gap.
  void erase(size_t i) {
    for (size_t j = next(i); slots_[j].count != 0; j = next(j)) {
      // Slot j stays when its home lies cyclically within (i, j].
      if (steps(home(slots_[j].a, slots_[j].b), j) < steps(i, j)) continue;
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
