#include "ringdecomposer/decomposition.hpp"

#include <algorithm>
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

BoolTable BoolTable::all_false(size_t n) {
  BoolTable t;
  square_cells(n);
  t.n_ = n;
  return t;
}

void BoolTable::take_cells() { cells_.assign(square_cells(n_), 0); }

bool BoolTable::operator==(const BoolTable& other) const {
  if (n_ != other.n_) return false;
  if (cells_.empty() == other.cells_.empty()) return cells_ == other.cells_;
  const std::vector<uint8_t>& held = cells_.empty() ? other.cells_ : cells_;
  return std::all_of(held.begin(), held.end(), [](uint8_t c) { return c == 0; });
}

DirectedPaths::DirectedPaths(size_t n) : n_(n) {
  lists_.reserve(square_cells(n));
  // Most lists hold one or two entries and most are empty.
  lists_.reserve_values(4 * n);
}

}  // namespace brevantis::ringdecomposer
