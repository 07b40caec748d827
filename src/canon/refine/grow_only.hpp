#pragma once

// Work arrays kept between rankings are grown to the size a ranking needs,
// never cut: they are read through pointers up to the size in use, and
// growing a vector after a shorter run fills the elements it adds.

#include <cstddef>
#include <vector>

namespace brevantis::canon {

// Resizes `v` to at least `size` elements.
template <class T>
void grow_to(std::vector<T>& v, size_t size) {
  if (v.size() < size) v.resize(size);
}

}  // namespace brevantis::canon
