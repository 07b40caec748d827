#pragma once
// Disjoint sets kept as a parent row: each entry names its parent, a root
// names itself.

namespace brevantis::containers {

// The root of `x`'s set, halving the path to it on the way.
template <class Index>
Index set_root(Index* parent, Index x) {
  while (parent[x] != x) {
    parent[x] = parent[parent[x]];
    x = parent[x];
  }
  return x;
}

}  // namespace brevantis::containers
