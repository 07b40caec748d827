/*
 * Packs a molecule's ranking inputs into byte rows and widens them back later. Packing first
 * checks that the values fit, then lays out one block of rows and writes it through a `Writer`; a
 * large molecule can instead hand over its slot row and have just its atoms' bytes written.
 * Unpacking finds the rows through the same `Writer`, rebuilds the slot offsets from the counts,
 * and resets the proof state that goes with the inputs.
 */
#include "stereo/cip_ranks/packed_cip_inputs.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "stereo/cip_ranks/rank_symmetry.hpp"

namespace brevantis::stereo::cip_ranks {

namespace {

// Copied out bytewise because the rows are plain bytes, with no alignment promised for `T`.
template <class T>
T load_narrow(const uint8_t* rows, size_t index) {
  T value;
  std::memcpy(&value, rows + index * sizeof(T), sizeof(T));
  return value;
}

// Or-ing is enough for the upper bounds: 255 is all ones in its low eight bits, so the or passes
// 255 exactly when some value does (1 | 2 gives 3, still in range). With no atoms the or stays 0
// and the and all ones, which cannot both match the expected fields, so an empty molecule is
// refused.
bool fits_narrow_rows(const CipRankInputs& inputs) {
  const size_t n = inputs.atom_count();
  const uint32_t* invariants = inputs.invariants().data();
  const uint16_t* hydrogens = inputs.hydrogens().data();
  uint64_t any_invariant_bits = 0;
  uint64_t all_invariant_bits = ~uint64_t{0};
  uint32_t most_hydrogens = 0;
  for (size_t i = 0; i < n; ++i) {
    any_invariant_bits |= invariants[i];
    all_invariant_bits &= invariants[i];
    most_hydrogens |= hydrogens[i];
  }
  uint32_t widest_weight = 0;
  for (const CipRankInputs::Slot& slot : inputs.slots()) widest_weight |= slot.weight;
  return PackedCipInputs::invariants_fit(any_invariant_bits, all_invariant_bits) &&
         PackedCipInputs::counts_fit(most_hydrogens, widest_weight);
}

}  // namespace

// Ten atoms and 20 slots take 90 bytes: neighbours from 0, weights from 40, elements from 60,
// hydrogens from 70 and counts from 80.
PackedCipInputs::PackedCipInputs(uint32_t atoms, uint32_t slots, std::span<uint8_t> room)
    : atoms_(atoms), slots_(slots), wide_(is_wide(atoms)) {
  const size_t bytes = bytes_for(atoms, slots);
  if (bytes <= room.size()) {
    slot_rows_ = room.data();
  } else {
    heap_rows_ = std::make_unique_for_overwrite<uint8_t[]>(bytes);
    slot_rows_ = heap_rows_.get();
  }
  atom_rows_ = slot_rows_ + slot_bytes(wide_, slots);
}

PackedCipInputs PackedCipInputs::laid_out(uint32_t atoms, uint32_t slots, std::span<uint8_t> room) {
  return PackedCipInputs(atoms, slots, room);
}

PackedCipInputs::Writer PackedCipInputs::writer() const {
  Writer w;
  w.slots_ = slot_rows_;
  w.elements_ = atom_rows_;
  w.hydrogens_ = w.elements_ + atoms_;
  w.counts_ = w.hydrogens_ + atoms_;
  // Wide slots hold their weights.
  w.weights_ = wide_ ? nullptr : slot_rows_ + size_t{slots_} * 2;
  w.wide_ = wide_;
  return w;
}

std::optional<PackedCipInputs> PackedCipInputs::pack(const CipRankInputs& inputs, std::span<uint8_t> room) {
  const size_t n = inputs.atom_count();
  const size_t total = inputs.slots().size();
  if (n > std::numeric_limits<uint32_t>::max() || total > std::numeric_limits<uint32_t>::max() ||
      !fits_narrow_rows(inputs))
    return std::nullopt;
  PackedCipInputs packed = laid_out(static_cast<uint32_t>(n), static_cast<uint32_t>(total), room);
  packed.write_atoms(inputs);
  const Writer rows = packed.writer();
  const CipRankInputs::Slot* const slots = inputs.slots().data();
  // A narrow neighbour loses nothing: at most 65,536 atoms means indices up to 65,535.
  for (size_t k = 0; k < total; ++k) rows.write_slot(k, slots[k].weight, slots[k].neighbor);
  return packed;
}

// Narrow molecules are copied by `pack`, since their rows are not laid out like the inputs' slots.
std::optional<PackedCipInputs> PackedCipInputs::pack_taking_slots(CipRankInputs& inputs) {
  const size_t n = inputs.atom_count();
  const size_t total = inputs.slots().size();
  if (n > std::numeric_limits<uint32_t>::max() || total > std::numeric_limits<uint32_t>::max() ||
      !is_wide(static_cast<uint32_t>(n)) || !fits_narrow_rows(inputs))
    return pack(inputs);
  // The atoms' bytes are written before the slots are taken: the slot
  // counts are read from the inputs.
  PackedCipInputs packed;
  packed.atoms_ = static_cast<uint32_t>(n);
  packed.slots_ = static_cast<uint32_t>(total);
  // Set before `write_atoms`, whose `writer()` would otherwise work out a weights row from slot
  // rows that are still null.
  packed.wide_ = true;
  packed.heap_rows_ = std::make_unique_for_overwrite<uint8_t[]>(n * 3);
  packed.atom_rows_ = packed.heap_rows_.get();
  packed.write_atoms(inputs);
  packed.taken_slots_ = inputs.take_slot_row();
  if (!packed.taken_slots_) return pack(inputs);
  packed.slot_rows_ = reinterpret_cast<uint8_t*>(packed.taken_slots_.get());
  return packed;
}

void PackedCipInputs::write_atoms(const CipRankInputs& inputs) const {
  const Writer rows = writer();
  for (size_t i = 0; i < atoms_; ++i)
    rows.write_atom(i, inputs.invariants()[i], inputs.hydrogens()[i],
                    inputs.first_slot()[i + 1] - inputs.first_slot()[i]);
}

void PackedCipInputs::unpack(CipRankInputs& out) const {
  const size_t n = atoms_;
  const size_t total = slots_;
  const Writer rows = writer();
  const uint8_t* const elements = rows.elements_;
  const uint8_t* const slots = rows.slots_;
  const uint8_t* const hydrogens = rows.hydrogens_;
  const uint8_t* const counts = rows.counts_;
  const uint8_t* const weights = rows.weights_;
  out.lay_out(n, total);
  uint32_t* const out_invariants = out.invariants().data();
  uint16_t* const out_hydrogens = out.hydrogens().data();
  uint32_t* const out_first_slot = out.first_slot().data();
  CipRankInputs::Slot* const out_slots = out.slots().data();
  uint32_t filled = 0;
  for (size_t i = 0; i < n; ++i) {
    out_invariants[i] = static_cast<uint32_t>(legacy_cip_invariant_without_isotope_or_map(elements[i]));
    out_hydrogens[i] = hydrogens[i];
    out_first_slot[i] = filled;
    // Counts 1, 2, 1 give first slots 0, 1, 3 and a closing 4, so each atom's slots end where the
    // next atom's begin.
    filled += counts[i];
  }
  out_first_slot[n] = filled;
  if (wide_) {
    // `memcpy` must not be given null pointers even for zero bytes, hence the test.
    if (total != 0) std::memcpy(out_slots, slots, total * sizeof(CipRankInputs::Slot));
  } else {
    for (size_t k = 0; k < total; ++k)
      out_slots[k] = CipRankInputs::Slot{weights[k], load_narrow<uint16_t>(slots, k)};
  }
  // `out` may have held another molecule: sets left in `proved_sets` would make
  // `proves_equal_rank` tie atoms of this one without building a map.
  out.symmetry_work_left = kSymmetryWorkPerSlot * (n + filled);
  out.later_values.clear();
  out.later_pass = 0;
  out.proved_sets.clear();
}

}  // namespace brevantis::stereo::cip_ranks
