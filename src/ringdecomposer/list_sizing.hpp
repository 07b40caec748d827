#pragma once

#include <cstddef>
#include <vector>

namespace brevantis::ringdecomposer {

// Sizes a list whose entries the caller writes next. Records and scratch
// refilled molecule after molecule mostly have the size already: that test
// is inlined at every use (a dozen per molecule), the resize stays out of
// line.
template <class T>
[[gnu::noinline]] void resize_list(std::vector<T>& list, size_t count) {
  list.resize(count);
}
template <class T>
[[gnu::always_inline]] inline void size_list(std::vector<T>& list, size_t count) {
  if (list.size() != count)
    resize_list(list, count);
}

}  // namespace brevantis::ringdecomposer
