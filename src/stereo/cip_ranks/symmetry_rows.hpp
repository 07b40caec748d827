#pragma once

// The working rows of the proofs of equal rank (`proves_equal_rank`), held
// with the inputs the proofs read, so that the proofs over one molecule's
// inputs share one set of rows.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace brevantis::stereo::cip_ranks {

inline constexpr uint32_t kUnmappedAtom = std::numeric_limits<uint32_t>::max();

// Between proofs every image and preimage is unmapped and no atom is
// marked: a proof unmaps what it mapped, so that it costs the atoms it
// reaches rather than the molecule's. The rows, one per atom each (the
// checked atoms one more), are laid out in one block made once for the
// inputs' atom count.
struct SymmetryRows {
  uint32_t* image() { return block.data(); }
  const uint32_t* image() const { return block.data(); }
  uint32_t* preimage() { return block.data() + atoms; }
  // The atoms the final check reads (the first `checked_count`), and their
  // marks. Each atom is written at the end of the list, which grows only
  // when the atom was not marked yet.
  uint32_t* checked() { return block.data() + 2 * atoms; }
  uint32_t* marked() { return block.data() + 3 * atoms + 1; }
  size_t checked_count = 0;
  // The atoms paired while the map grew, then the chain ends closing it.
  // Each atom is paired and closed at most once a proof, so neither list
  // outgrows its row.
  std::span<const uint32_t> queue() const { return {block.data() + 4 * atoms + 1, queued}; }
  std::span<const uint32_t> closed() const { return {block.data() + 5 * atoms + 1, closed_count}; }
  void push_queue(uint32_t x) { block[4 * atoms + 1 + queued++] = x; }
  void push_closed(uint32_t x) { block[5 * atoms + 1 + closed_count++] = x; }
  // Work done by this proof, and what it may do.
  size_t work = 0;
  size_t allowed = 0;

  void reserve_rows(size_t n) {
    if (atoms >= n) return;
    atoms = n;
    block.assign(6 * n + 1, 0);
    std::fill(block.begin(), block.begin() + 2 * n, kUnmappedAtom);
  }
  // Unmaps every atom the attempt mapped.
  void unmap() {
    for (const std::span<const uint32_t> mapped : {queue(), closed()}) {
      for (const uint32_t x : mapped) {
        preimage()[image()[x]] = kUnmappedAtom;
        image()[x] = kUnmappedAtom;
      }
    }
    queued = 0;
    closed_count = 0;
  }
  // After closing, an atom still unmapped keeps its place.
  uint32_t image_of(uint32_t x) const { return image()[x] == kUnmappedAtom ? x : image()[x]; }

  // Counts `units` of work; false once past what is allowed.
  bool spend(size_t units) {
    work += units;
    return work <= allowed;
  }

 private:
  std::vector<uint32_t> block;
  size_t atoms = 0;
  size_t queued = 0;
  size_t closed_count = 0;
};

}  // namespace brevantis::stereo::cip_ranks
