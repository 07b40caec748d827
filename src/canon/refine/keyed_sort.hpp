#pragma once

// Sorting the members of a class by their records' key, the step of
// refinement that runs most often.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace brevantis::canon {

// A member of a class being sorted by its records' key.
template <class Key>
struct KeyedEntry {
  Key key;
  uint32_t position;
  uint32_t atom;
};

// Short runs, up to 16 entries, by insertion.
template <class Entry>
inline void insertion_sort_entries(Entry* entries, uint32_t len) {
  for (uint32_t i = 1; i < len; ++i) {
    const Entry moving = entries[i];
    uint32_t j = i;
    for (; j > 0 && moving.key < entries[j - 1].key; --j) entries[j] = entries[j - 1];
    entries[j] = moving;
  }
}

// The sort of `stable_sort_entries`, out of line.
template <class Entry>
void stable_sort_entries_out_of_line(Entry* entries, uint32_t len,
                                     std::vector<Entry>& spare) {
  const auto before = [](const Entry& x, const Entry& y) {
    return x.key != y.key ? x.key < y.key : x.position < y.position;
  };
  if (len <= 16) {
    insertion_sort_entries(entries, len);
    return;
  }
  if (len >= 64) {
    const auto common = entries[len / 2].key;
    uint32_t lower = 0;
    uint32_t upper = 0;
    for (uint32_t k = 0; k < len; ++k) {
      lower += entries[k].key < common ? 1 : 0;
      upper += common < entries[k].key ? 1 : 0;
    }
    if ((lower + upper) * 4 <= len) {
      if (spare.size() < lower + upper) spare.resize(lower + upper);
      Entry* const below = spare.data();
      Entry* const above = below + lower;
      uint32_t b = 0;
      uint32_t a = 0;
      uint32_t e = 0;
      for (uint32_t k = 0; k < len; ++k) {
        const Entry x = entries[k];
        if (x.key < common) {
          below[b++] = x;
        } else if (common < x.key) {
          above[a++] = x;
        } else {
          entries[e++] = x;
        }
      }
      std::sort(below, below + lower, before);
      std::sort(above, above + upper, before);
      std::move_backward(entries, entries + e, entries + lower + e);
      std::copy(below, below + lower, entries);
      std::copy(above, above + upper, entries + lower + e);
      return;
    }
  }
  std::sort(entries, entries + len, before);
}

// Sorts `entries` by key, ties in position order (a stable sort by key).
// A large class that only a few of its members leave (a long chain, as it is
// refined from its ends one layer at a time) is split around its common key
// in linear time; otherwise the entries are sorted. The insertion sort of a
// short run of one-word keys is inline, as it costs a few instructions a
// member; that of wider keys is not, where inlining costs more than the call.
template <class Entry>
inline void stable_sort_entries(Entry* entries, uint32_t len,
                                std::vector<Entry>& spare) {
  if constexpr (sizeof(entries->key) <= sizeof(uint64_t)) {
    if (len <= 16) {
      insertion_sort_entries(entries, len);
      return;
    }
  }
  stable_sort_entries_out_of_line(entries, len, spare);
}

}  // namespace brevantis::canon
