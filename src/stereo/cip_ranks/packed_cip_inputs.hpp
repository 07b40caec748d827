#pragma once

// The CIP ranking's inputs in narrow rows, for ranks that wait for a reader
// long after the perception that read the inputs is done: a held molecule
// keeps three bytes per atom and three per neighbour (five in a molecule
// of more than 65,536 atoms) instead of the ranking's rows, and widens them
// again when its ranks are first asked for.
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
  // The same, for inputs that are let go of next: a large molecule's slots
  // are kept in the inputs' own slot row, taken from them
  // (`CipRankInputs::take_slot_row`), so that they are never held twice.
  static std::optional<PackedCipInputs> pack_taking_slots(CipRankInputs& inputs);

  // Rows for `atoms` atoms and `slots` slots, for a reading that writes
  // the inputs straight into them (`write_atom`, `write_slot`) as it reads
  // them, and drops them where the values read do not fit. They are laid
  // out in `room` where it holds `bytes_for(atoms, slots)` bytes, else on
  // the heap; rows in a room last as long as the room does.
  static PackedCipInputs laid_out(uint32_t atoms, uint32_t slots, std::span<uint8_t> room = {});
  // Bytes of the rows for `atoms` atoms and `slots` slots.
  static size_t bytes_for(uint32_t atoms, uint32_t slots) {
    return size_t{atoms} * 3 + slot_bytes(is_wide(atoms), slots);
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
        const CipRankInputs::Slot wide{static_cast<uint8_t>(weight), neighbor};
        std::memcpy(slots_ + slot * sizeof(wide), &wide, sizeof(wide));
        return;
      }
      const uint16_t narrow = static_cast<uint16_t>(neighbor);
      std::memcpy(slots_ + slot * 2, &narrow, 2);
      weights_[slot] = static_cast<uint8_t>(weight);
    }

   private:
    friend class PackedCipInputs;
    uint8_t* slots_;
    uint8_t* elements_;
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
  // Without rows, for `pack_taking_slots` to lay them out.
  PackedCipInputs() = default;
  // The atoms' bytes of `inputs`, which these rows pack.
  void write_atoms(const CipRankInputs& inputs) const;
  // Neighbours take 4 bytes in a molecule of more than 65,536 atoms, whose
  // slots are then those of the ranking's inputs (`CipRankInputs::Slot`).
  static bool is_wide(uint32_t atoms) { return atoms > uint32_t{1} << 16; }
  static size_t slot_bytes(bool wide, uint32_t slots) {
    return size_t{slots} * (wide ? sizeof(CipRankInputs::Slot) : 3);
  }

  // The slot rows (a 2-byte neighbour each, then a byte of weight each; or
  // the inputs' 5-byte slots), then the elements, hydrogens and slot counts
  // (a byte an atom each). In one block, in a room given or else on the
  // heap; or the atoms' bytes on the heap and the slots in a row taken from
  // the inputs.
  std::unique_ptr<uint8_t[]> heap_rows_;
  std::unique_ptr<std::byte[], GiveBackRows> taken_slots_;
  uint8_t* slot_rows_ = nullptr;
  uint8_t* atom_rows_ = nullptr;
  uint32_t atoms_ = 0;
  uint32_t slots_ = 0;
  bool wide_ = false;
};

}  // namespace brevantis::stereo::cip_ranks
