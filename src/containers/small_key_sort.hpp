#pragma once

// Sorting the few keys a molecule gives (its rings, its ring closures, an
// atom's ring row) in ascending order. Up to a handful, keys are sorted by
// insertion in place: the library sort's own small-range pass moves each key
// with a call and a block move. Larger sets go to the library sort.

#include <algorithm>
#include <cstddef>

namespace brevantis::containers {

// How many keys `sort_small_keys` still sorts by insertion.
inline constexpr size_t kFewKeys = 16;

// Inlined: the callers sort in their hot loops, and a call per sort costs
// more than the few moves it makes.
template <class Key>
inline void sort_small_keys(Key* keys, size_t count) {
  if (count > kFewKeys) {
    std::sort(keys, keys + count);
    return;
  }
  for (size_t k = 1; k < count; ++k) {
    const Key key = keys[k];
    size_t at = k;
    for (; at > 0 && keys[at - 1] > key; --at) keys[at] = keys[at - 1];
    keys[at] = key;
  }
}

}  // namespace brevantis::containers
