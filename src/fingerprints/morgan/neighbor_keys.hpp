#pragma once

// The neighbours of one atom as the layer hash orders them: by bond
// invariant compared as a signed value, then by the neighbour's invariant
// compared as an unsigned one. Packed as the bond's half (sign bit flipped)
// over the neighbour's, one unsigned comparison of the keys gives that
// order.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "fingerprints/generator.hpp"

namespace brevantis::fingerprints::morgan {

inline uint64_t bond_key_high(uint32_t bond_invariant) {
  return uint64_t{bond_invariant ^ 0x80000000u} << 32;
}
inline uint32_t key_bond(uint64_t key) { return static_cast<uint32_t>(key >> 32) ^ 0x80000000u; }
inline uint32_t key_neighbor(uint64_t key) { return static_cast<uint32_t>(key); }

// The hash of one (bond invariant, neighbour invariant) pair.
inline uint32_t pair_hash(uint64_t key) {
  return hash_combine(hash_combine(0, key_bond(key)), key_neighbor(key));
}

// Keys in ascending order, for any count: each goes straight to its place.
inline void sort_keys(uint64_t* keys, size_t count) {
  for (size_t i = 1; i < count; ++i) {
    const uint64_t key = keys[i];
    size_t k = i;
    for (; k > 0 && key < keys[k - 1]; --k) keys[k] = keys[k - 1];
    keys[k] = key;
  }
}

inline void order_pair(uint64_t& x, uint64_t& y) {
  const uint64_t low = std::min(x, y);
  y = std::max(x, y);
  x = low;
}

// The same order for the one to four neighbours nearly every atom has, by a
// fixed network of compare-exchanges: with the count known at compile time
// the keys stay in registers and no step branches on their values.
template <size_t D>
inline void sort_network(std::array<uint64_t, D>& k) {
  static_assert(D >= 1 && D <= 4);
  if constexpr (D == 2) order_pair(k[0], k[1]);
  if constexpr (D == 3) {
    order_pair(k[0], k[2]);
    order_pair(k[0], k[1]);
    order_pair(k[1], k[2]);
  }
  if constexpr (D == 4) {
    order_pair(k[0], k[1]);
    order_pair(k[2], k[3]);
    order_pair(k[0], k[2]);
    order_pair(k[1], k[3]);
    order_pair(k[1], k[2]);
  }
}

}  // namespace brevantis::fingerprints::morgan
