#pragma once

// Spare storage for the lists of topology blocks, kept per thread. Molecules
// are read and dropped one after another, and the atom, bond and adjacency
// lists of a molecule are too large for the allocator's cheap paths; a block
// gives its lists back here when it is dropped and the next block to be built
// takes them. A shelf keeps a few lists of moderate size, so memory stays
// flat.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/adjacency.hpp"
#include "model/atom.hpp"
#include "model/bond.hpp"

namespace brevantis::model::detail {

// Last given, first taken.
template <class Row>
struct RowShelf {
  static constexpr size_t kSlots = 4;
  static constexpr size_t kKeptBytes = size_t{1} << 16;
  std::vector<Row> kept[kSlots];
  size_t count = 0;

  // Destroys the rows and keeps their storage when there is room. Slots
  // from `count` on hold no storage (taking moves a slot out), so swapping
  // hands the storage over without the checks a move assignment makes.
  void give(std::vector<Row>& rows) {
    if (count == kSlots || rows.capacity() == 0 || rows.capacity() * sizeof(Row) > kKeptBytes) return;
    rows.clear();
    kept[count++].swap(rows);
  }
  // An empty list with room for `capacity` rows.
  std::vector<Row> take(size_t capacity) {
    std::vector<Row> rows;
    if (count != 0) rows = std::move(kept[--count]);
    rows.reserve(capacity);
    return rows;
  }
};

struct RowShelves {
  RowShelf<Atom> atoms;
  RowShelf<Bond> bonds;
  RowShelf<uint64_t> offsets;
  RowShelf<AdjacencyEntry> entries;
  RowShelf<BondEnds> bond_ends;
  ~RowShelves();
};

// The calling thread's shelves; null once they are gone in the thread's
// exit, when blocks held by other thread-local objects free their lists as
// usual.
RowShelves* thread_row_shelves();

template <class Row>
std::vector<Row> spare_rows(RowShelf<Row> RowShelves::* shelf, size_t capacity) {
  if (RowShelves* shelves = thread_row_shelves()) return (shelves->*shelf).take(capacity);
  std::vector<Row> rows;
  rows.reserve(capacity);
  return rows;
}

}  // namespace brevantis::model::detail
