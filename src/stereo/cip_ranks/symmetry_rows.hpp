#pragma once

// The working rows of the proofs of equal rank (`proves_equal_rank`), held
// with the inputs the proofs read, so that the proofs over one molecule's
// inputs share one set of rows.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace brevantis::stereo::cip_ranks {

inline constexpr uint32_t kUnmappedAtom = std::numeric_limits<uint32_t>::max();

// Between proofs every image and preimage is unmapped and no atom is
// marked: a proof unmaps what it mapped, so that it costs the atoms it
// reaches rather than the molecule's.
struct SymmetryRows {
  std::vector<uint32_t> image;
  std::vector<uint32_t> preimage;
  // The atoms paired while the map grew, then the chain ends closing it.
  std::vector<uint32_t> queue;
  std::vector<uint32_t> closed;
  // The atoms the final check reads (the first `checked_count`), and their
  // marks. A row per atom and one more: each atom is written at the end of
  // the list, which grows only when the atom was not marked yet.
  std::vector<uint32_t> checked;
  size_t checked_count = 0;
  std::vector<uint8_t> marked;
  // Work done by this proof, and what it may do.
  size_t work = 0;
  size_t allowed = 0;

  void reserve_rows(size_t n) {
    if (image.size() >= n) return;
    image.resize(n, kUnmappedAtom);
    preimage.resize(n, kUnmappedAtom);
    checked.resize(n + 1);
    marked.resize(n, 0);
    // Each atom is paired and closed at most once a proof.
    queue.reserve(n);
    closed.reserve(n);
  }
  // Unmaps every atom the attempt mapped.
  void unmap() {
    for (const std::vector<uint32_t>* mapped : {&queue, &closed}) {
      for (const uint32_t x : *mapped) {
        preimage[image[x]] = kUnmappedAtom;
        image[x] = kUnmappedAtom;
      }
    }
    queue.clear();
    closed.clear();
  }
  // After closing, an atom still unmapped keeps its place.
  uint32_t image_of(uint32_t x) const { return image[x] == kUnmappedAtom ? x : image[x]; }

  // Counts `units` of work; false once past what is allowed.
  bool spend(size_t units) {
    work += units;
    return work <= allowed;
  }
};

}  // namespace brevantis::stereo::cip_ranks
