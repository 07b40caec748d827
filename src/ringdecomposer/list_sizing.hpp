#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

namespace brevantis::ringdecomposer {

// Sizes a list whose entries the caller writes next. Records and scratch
// refilled molecule after molecule mostly have the size already, or more:
// those tests, and the shortening (one store for the plain entries these
// lists hold), are inlined at every use (a dozen per molecule); the growth
// stays out of line.
template <class T>
void resize_list(std::vector<T>& list, size_t count) {
  list.resize(count);
}
template <class T>
inline void size_list(std::vector<T>& list, size_t count) {
  static_assert(std::is_trivially_destructible_v<T>);
  if (list.size() > count) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(count), list.end());
  } else if (list.size() < count) {
    resize_list(list, count);
  }
}

}  // namespace brevantis::ringdecomposer
