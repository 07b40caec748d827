#pragma once

#include <cstddef>
#include <vector>

namespace brevantis::ringdecomposer {

// Sizes a list whose entries the caller writes next. Records and scratch
// refilled molecule after molecule mostly have the size already, and the
// test keeps that case from costing a library call.
template <class T>
void size_list(std::vector<T>& list, size_t count) {
  if (list.size() != count) list.resize(count);
}

}  // namespace brevantis::ringdecomposer
