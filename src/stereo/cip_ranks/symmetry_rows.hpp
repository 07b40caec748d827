#pragma once

// The working rows of the proofs of equal rank (`proves_equal_rank`), held
// with the inputs the proofs read, so that the proofs over one molecule's
// inputs share one set of rows.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <span>

namespace brevantis::stereo::cip_ranks {

inline constexpr uint32_t kUnmappedAtom = std::numeric_limits<uint32_t>::max();

// Between proofs every image and preimage is unmapped and no atom is
// marked: a proof unmaps what it mapped, so that it costs the atoms it
// reaches rather than the molecule's. The rows, one per atom each (the
// checked atoms one more), are laid out in one block made once for the
// inputs' atom count. Every row reads zero in that state (an image is held
// apart from kUnmappedAtom), so the block starts as zeroed memory, which
// the system hands over page by page as proofs first reach into it: proofs
// over a large molecule touch the rows of the atoms they reach alone.
struct SymmetryRows {
  SymmetryRows() = default;
  // Rows between proofs hold nothing worth copying: a copy starts afresh.
  SymmetryRows(const SymmetryRows&) {}
  SymmetryRows& operator=(const SymmetryRows& other) {
    if (this != &other) *this = SymmetryRows();
    return *this;
  }
  SymmetryRows(SymmetryRows&&) noexcept = default;
  SymmetryRows& operator=(SymmetryRows&&) noexcept = default;

  uint32_t image(uint32_t x) const { return block_[x] ^ kUnmappedAtom; }
  uint32_t preimage(uint32_t y) const { return block_[atoms_ + y] ^ kUnmappedAtom; }
  void set_image(uint32_t x, uint32_t y) { block_[x] = y ^ kUnmappedAtom; }
  void set_preimage(uint32_t y, uint32_t x) { block_[atoms_ + y] = x ^ kUnmappedAtom; }
  // The atoms the final check reads (the first `checked_count`), and their
  // marks. Each atom is written at the end of the list, which grows only
  // when the atom was not marked yet.
  uint32_t* checked() { return block_.get() + 2 * atoms_; }
  uint32_t* marked() { return block_.get() + 3 * atoms_ + 1; }
  size_t checked_count = 0;
  // The atoms paired while the map grew, then the chain ends closing it.
  // Each atom is paired and closed at most once a proof, so neither list
  // outgrows its row.
  std::span<const uint32_t> queue() const { return {block_.get() + 4 * atoms_ + 1, queued_}; }
  std::span<const uint32_t> closed() const { return {block_.get() + 5 * atoms_ + 1, closed_count_}; }
  void push_queue(uint32_t x) { block_[4 * atoms_ + 1 + queued_++] = x; }
  void push_closed(uint32_t x) { block_[5 * atoms_ + 1 + closed_count_++] = x; }
  // Work done by this proof, and what it may do.
  size_t work = 0;
  size_t allowed = 0;

  void reserve_rows(size_t n) {
    if (atoms_ >= n) return;
    void* const zeroed = std::calloc(6 * n + 1, sizeof(uint32_t));
    if (zeroed == nullptr) throw std::bad_alloc();
    block_.reset(static_cast<uint32_t*>(zeroed));
    atoms_ = n;
  }
  // Unmaps every atom the attempt mapped.
  void unmap() {
    for (const std::span<const uint32_t> mapped : {queue(), closed()}) {
      for (const uint32_t x : mapped) {
        block_[atoms_ + image(x)] = 0;
        block_[x] = 0;
      }
    }
    queued_ = 0;
    closed_count_ = 0;
  }
  // After closing, an atom still unmapped keeps its place.
  uint32_t image_of(uint32_t x) const { return image(x) == kUnmappedAtom ? x : image(x); }

  // Counts `units` of work; false once past what is allowed.
  bool spend(size_t units) {
    work += units;
    return work <= allowed;
  }

 private:
  struct Free {
    void operator()(uint32_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint32_t[], Free> block_;
  size_t atoms_ = 0;
  size_t queued_ = 0;
  size_t closed_count_ = 0;
};

}  // namespace brevantis::stereo::cip_ranks
