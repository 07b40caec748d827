#pragma once

// Which ring records are laid out with all their tables in one block.

#include <cstddef>

namespace brevantis::rings {

// A molecule of up to this many atoms and bonds together: its record's
// allocations weigh against the work of perceiving it, so its tables are
// sized first and take one block, from working storage that serves the next
// molecule too. A larger molecule's tables are kept where the allocator
// finds room for each, among the temporaries perception let go, and its
// working storage would not be kept anyway.
constexpr size_t kOneBlockRecordSize = size_t{1} << 16;

constexpr bool lays_out_in_one_block(size_t atom_count, size_t bond_count) {
  return atom_count + bond_count <= kOneBlockRecordSize;
}

}  // namespace brevantis::rings
