#pragma once

// 32-bit values by 64-bit keys in one flat table: open addressing with
// linear probing, at most half full, so that a table filled per call costs
// no allocation per entry as a node-based map would.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace brevantis::containers {

class FlatIndex {
 public:
  // Records `key` with `value` unless the key is there already; returns
  // whether it was recorded (the first value of a key stays).
  bool insert(uint64_t key, uint32_t value) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    Slot& slot = slots_[probe(key)];
    if (slot.used) return false;
    slot = Slot{key, value, true};
    ++count_;
    return true;
  }

  // The key's value, entered as 0 if absent.
  uint32_t& at(uint64_t key) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    Slot& slot = slots_[probe(key)];
    if (!slot.used) {
      slot = Slot{key, 0, true};
      ++count_;
    }
    return slot.value;
  }

  // Room for `count` keys without growing; callers bound a count read from
  // outside input by what that input can hold.
  void reserve(size_t count) {
    if (2 * count > slots_.size()) rehash(capacity_for(count));
  }

  // Empties the table, sized for about `expected` keys.
  void reset(size_t expected) {
    slots_.assign(capacity_for(expected), Slot{});
    count_ = 0;
  }

  std::optional<uint32_t> find(uint64_t key) const {
    if (slots_.empty()) return std::nullopt;
    const Slot& slot = slots_[probe(key)];
    if (!slot.used) return std::nullopt;
    return slot.value;
  }

  size_t size() const { return count_; }

 private:
  struct Slot {
    uint64_t key = 0;
    uint32_t value = 0;
    bool used = false;
  };

  static size_t capacity_for(size_t count) { return std::bit_ceil(std::max<size_t>(16, 2 * count)); }

  // A full 64-bit mix, so that keys in steps or runs spread over the table.
  static uint64_t mix(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
  }

  // The slot holding `key`, or the free slot where it would go.
  size_t probe(uint64_t key) const {
    const size_t mask = slots_.size() - 1;
    size_t i = mix(key) & mask;
    while (slots_[i].used && slots_[i].key != key) i = (i + 1) & mask;
    return i;
  }

  void grow() { rehash(std::max<size_t>(16, 2 * slots_.size())); }

  void rehash(size_t slots) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(slots, Slot{});
    for (const Slot& s : old) {
      if (s.used) slots_[probe(s.key)] = s;
    }
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};

}  // namespace brevantis::containers
