#pragma once

// Checks over two int32 rows of equal length, four entries at a time in one
// vector register and the rest one by one. Valence tables are checked this
// way on every molecule, so the checks avoid a branch per entry.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brevantis::containers::lanes {

using Lanes = uint32_t __attribute__((vector_size(16)));

inline Lanes load(const int32_t* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint32_t fold(Lanes v) { return v[0] | v[1] | v[2] | v[3]; }

// Whether every entry of both rows, plus `shift` as an unsigned value, is at
// most `last`: with a shift of 0 a negative entry counts as above the limit.
inline bool both_rows_within(const int32_t* a, const int32_t* b, size_t n, uint32_t shift, uint32_t last) {
  Lanes outside{};
  size_t i = 0;
  for (; i + 4 <= n; i += 4) outside |= (load(a + i) + shift > last) | (load(b + i) + shift > last);
  bool inside = fold(outside) == 0;
  for (; i < n; ++i) {
    inside &= (static_cast<uint32_t>(a[i]) + shift <= last) & (static_cast<uint32_t>(b[i]) + shift <= last);
  }
  return inside;
}

}  // namespace brevantis::containers::lanes
