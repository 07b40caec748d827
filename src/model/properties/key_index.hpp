#pragma once

// Positions of keys in a row that owns them, found by hash. The row keeps its
// order and its keys; the index holds only (position, hash) pairs, so it can
// be copied with the row and kept in step without touching a key's bytes.
// Open addressing with linear probing at most half full; a removal shifts
// the later members of its probe run back instead of leaving a tombstone.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace brevantis::model::properties {

class KeyIndex {
 public:
  // Indexes positions 0..n-1; `key_at(i)` gives the key at position i.
  template <class KeyAt>
  static KeyIndex over(size_t n, KeyAt key_at) {
    KeyIndex index;
    index.slots_.resize(std::bit_ceil(std::max<size_t>(2 * n, 32)));
    for (size_t i = 0; i < n; ++i) index.place(Slot{static_cast<uint32_t>(i + 1), hash(key_at(i))});
    index.count_ = n;
    return index;
  }

  // The lowest position holding `key`: a row may repeat a key, and its first
  // occurrence is the one a walk from the front would find.
  template <class KeyAt>
  std::optional<size_t> find(std::string_view key, KeyAt key_at) const {
    const uint32_t h = hash(key);
    std::optional<size_t> best;
    for (size_t i = h & mask();; i = (i + 1) & mask()) {
      const Slot& s = slots_[i];
      if (s.pos_plus_one == 0) return best;
      const size_t pos = s.pos_plus_one - 1;
      if (s.hash == h && (!best || pos < *best) && key_at(pos) == key) best = pos;
    }
  }

  // Records `key` at `pos`, the new end of the row.
  void add(std::string_view key, size_t pos) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    place(Slot{static_cast<uint32_t>(pos + 1), hash(key)});
    ++count_;
  }

  // Forgets `key` at `pos` after the row drops that position: every later
  // position moves down by one, as the row's own members do.
  void erase(std::string_view key, size_t pos) {
    const uint32_t target = static_cast<uint32_t>(pos + 1);
    size_t i = hash(key) & mask();
    while (slots_[i].pos_plus_one != target) {
      if (slots_[i].pos_plus_one == 0) return;
      i = (i + 1) & mask();
    }
    for (size_t j = (i + 1) & mask(); slots_[j].pos_plus_one != 0; j = (j + 1) & mask()) {
      // A member may move back into the hole only if the hole lies on its
      // probe path, between its home slot and where it sits.
      const size_t home = slots_[j].hash & mask();
      if (((j - home) & mask()) >= ((j - i) & mask())) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = Slot{};
    --count_;
    for (Slot& s : slots_) {
      if (s.pos_plus_one > target) --s.pos_plus_one;
    }
  }

 private:
  struct Slot {
    uint32_t pos_plus_one = 0;  // zero: free
    uint32_t hash = 0;
  };

  static uint32_t hash(std::string_view key) {
    const size_t h = std::hash<std::string_view>{}(key);
    return static_cast<uint32_t>(h ^ (h >> 32));
  }
  size_t mask() const { return slots_.size() - 1; }

  void place(Slot slot) {
    size_t i = slot.hash & mask();
    while (slots_[i].pos_plus_one != 0) i = (i + 1) & mask();
    slots_[i] = slot;
  }

  // Doubles the table from the stored hashes, without reading any key.
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{});
    for (const Slot& s : old) {
      if (s.pos_plus_one != 0) place(s);
    }
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};

}  // namespace brevantis::model::properties
