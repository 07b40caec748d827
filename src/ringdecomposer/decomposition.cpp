#include "ringdecomposer/decomposition.hpp"

#include <new>

namespace brevantis::ringdecomposer {

namespace {

// n × n cells, refusing sizes whose product would wrap or whose indices would
// not fit the 32-bit entries.
size_t square_cells(size_t n) {
  if (n >= UINT32_MAX || (n != 0 && n > SIZE_MAX / n)) throw std::bad_alloc();
  return n * n;
}

}  // namespace

OptionalIndexTable::OptionalIndexTable(size_t n) : n_(n), cells_(square_cells(n), kAbsent) {}

BoolTable::BoolTable(size_t n) : n_(n), cells_(square_cells(n), 0) {}

DirectedPaths::DirectedPaths(size_t n) : n_(n) {
  lists_.reserve(square_cells(n));
  // Most lists hold one or two entries and most are empty.
  lists_.reserve_values(4 * n);
}

}  // namespace brevantis::ringdecomposer
