#pragma once

// The CIP ranking's inputs in narrow rows, for ranks that wait for a reader
// long after the perception that read the inputs is done: a held molecule
// keeps about six bytes per atom and three per neighbour instead of the
// ranking's rows, and widens them again when its ranks are first asked for.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>

#include "stereo/cip_ranks/cip_ranks.hpp"

namespace brevantis::stereo::cip_ranks {

class PackedCipInputs {
 public:
  // The invariants, neighbour table and hydrogens of `inputs` in narrow
  // rows; nullopt where some value does not fit them (`fits`), which only
  // unusual inputs have.
  // The rows go in `room` where it holds them, else on the heap.
  static std::optional<PackedCipInputs> pack(const CipRankInputs& inputs, std::span<uint8_t> room = {});

  // Rows for `atoms` atoms and `slots` slots, for a reading that writes
  // the inputs straight into them (`write_atom`, `write_slot`) as it reads
  // them, and drops them where the values read do not fit. They are laid
  // out in `room` where it holds `bytes_for(atoms, slots)` bytes, else on
  // the heap; rows in a room last as long as the room does.
  static PackedCipInputs laid_out(uint32_t atoms, uint32_t slots, std::span<uint8_t> room = {});
  // Bytes of the rows for `atoms` atoms and `slots` slots.
  static size_t bytes_for(uint32_t atoms, uint32_t slots) {
    return size_t{atoms} * 6 + size_t{slots} * (neighbor_bytes(is_wide(atoms)) + 1);
  }
  // Whether inputs fit narrow rows, given their widest invariant, hydrogen
  // count and weight, each or-ed over the rows: an invariant of 32 bits,
  // at most 255 hydrogens and weights up to 255. Every slot count is at
  // most kMaxCipNeighbors, which the reading checks.
  static bool fits(uint64_t widest_invariant, uint32_t most_hydrogens, uint32_t widest_weight) {
    return widest_invariant <= std::numeric_limits<uint32_t>::max() && most_hydrogens <= 0xFF &&
           widest_weight <= 0xFF;
  }
  // Where a reading writes the rows: atom `atom`'s row and slot `slot`'s,
  // narrowed, for values that `fits` accepts.
  class Writer {
   public:
    void write_atom(size_t atom, uint64_t invariant, uint32_t hydrogens, uint32_t slot_count) const {
      const uint32_t narrow = static_cast<uint32_t>(invariant);
      std::memcpy(invariants_ + atom * 4, &narrow, 4);
      hydrogens_[atom] = static_cast<uint8_t>(hydrogens);
      counts_[atom] = static_cast<uint8_t>(slot_count);
    }
    void write_slot(size_t slot, uint32_t weight, uint32_t neighbor) const {
      if (wide_) {
        std::memcpy(neighbors_ + slot * 4, &neighbor, 4);
      } else {
        const uint16_t narrow = static_cast<uint16_t>(neighbor);
        std::memcpy(neighbors_ + slot * 2, &narrow, 2);
      }
      weights_[slot] = static_cast<uint8_t>(weight);
    }

   private:
    friend class PackedCipInputs;
    uint8_t* invariants_;
    uint8_t* neighbors_;
    uint8_t* hydrogens_;
    uint8_t* counts_;
    uint8_t* weights_;
    bool wide_;
  };
  Writer writer() const;

  // Fills `out` with the inputs packed, as their reading leaves them (no
  // screen rows or proofs kept): ranking `out` gives the ranks of the
  // inputs packed.
  void unpack(CipRankInputs& out) const;

 private:
  PackedCipInputs(uint32_t atoms, uint32_t slots, std::span<uint8_t> room);
  // Neighbours take 4 bytes in a molecule of more than 65,536 atoms.
  static bool is_wide(uint32_t atoms) { return atoms > uint32_t{1} << 16; }
  static size_t neighbor_bytes(bool wide) { return wide ? 4 : 2; }
  size_t neighbor_bytes() const { return neighbor_bytes(wide_); }

  // One block: the invariants (4 bytes an atom), the neighbours (2 bytes a
  // slot, or 4), then the hydrogens and slot counts (a byte an atom each)
  // and the weights (a byte a slot). In a room given, or else on the heap.
  std::unique_ptr<uint8_t[]> heap_rows_;
  uint8_t* rows_ = nullptr;
  uint32_t atoms_ = 0;
  uint32_t slots_ = 0;
  bool wide_ = false;
};

}  // namespace brevantis::stereo::cip_ranks
