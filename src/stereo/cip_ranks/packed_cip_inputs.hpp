#pragma once

// The CIP ranking's inputs in narrow rows, for ranks that wait for a reader
// long after the perception that read the inputs is done: a held molecule
// keeps three bytes per atom and three per neighbour instead of the
// ranking's rows, and widens them again when its ranks are first asked for.
// An atom's invariant is kept as its element: nearly every atom read has
// neither isotope nor atom map, and inputs with one are ranked at once.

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
  // rows; nullopt where some value does not fit them (`invariants_fit`,
  // `counts_fit`), which only unusual inputs have.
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
    return size_t{atoms} * 3 + size_t{slots} * (neighbor_bytes(is_wide(atoms)) + 1);
  }
  // Whether the invariants fit a byte each, given every invariant or-ed and
  // and-ed together: each is that of an atom without isotope or atom map
  // (`legacy_cip_invariant_without_isotope_or_map`), which its element
  // alone makes, exactly when both agree with it below the element's bits.
  static bool invariants_fit(uint64_t any_invariant_bits, uint64_t all_invariant_bits) {
    constexpr uint64_t kFieldBits = (uint64_t{1} << 20) - 1;
    constexpr uint64_t kFields = legacy_cip_invariant_without_isotope_or_map(0);
    return any_invariant_bits < (uint64_t{128} << 20) && (any_invariant_bits & kFieldBits) == kFields &&
           (all_invariant_bits & kFieldBits) == kFields;
  }
  // Whether the counts fit narrow rows, given their widest hydrogen count
  // and weight, each or-ed over the rows: at most 255 hydrogens and weights
  // up to 255. Every slot count is at most kMaxCipNeighbors, which the
  // reading checks.
  static bool counts_fit(uint32_t most_hydrogens, uint32_t widest_weight) {
    return most_hydrogens <= 0xFF && widest_weight <= 0xFF;
  }
  // Where a reading writes the rows: atom `atom`'s row and slot `slot`'s,
  // narrowed, for values that `invariants_fit` and `counts_fit` accept.
  class Writer {
   public:
    void write_atom(size_t atom, uint64_t invariant, uint32_t hydrogens, uint32_t slot_count) const {
      elements_[atom] = static_cast<uint8_t>(invariant >> 20);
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
    uint8_t* elements_;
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

  // One block: the neighbours (2 bytes a slot, or 4), then the elements,
  // hydrogens and slot counts (a byte an atom each) and the weights (a byte
  // a slot). In a room given, or else on the heap.
  std::unique_ptr<uint8_t[]> heap_rows_;
  uint8_t* rows_ = nullptr;
  uint32_t atoms_ = 0;
  uint32_t slots_ = 0;
  bool wide_ = false;
};

}  // namespace brevantis::stereo::cip_ranks
