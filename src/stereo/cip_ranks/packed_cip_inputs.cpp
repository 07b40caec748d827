#include "stereo/cip_ranks/packed_cip_inputs.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "stereo/cip_ranks/rank_symmetry.hpp"

namespace brevantis::stereo::cip_ranks {

namespace {

template <class T>
T load_narrow(const uint8_t* rows, size_t index) {
  T value;
  std::memcpy(&value, rows + index * sizeof(T), sizeof(T));
  return value;
}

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

PackedCipInputs::PackedCipInputs(uint32_t atoms, uint32_t slots, std::span<uint8_t> room)
    : atoms_(atoms), slots_(slots), wide_(is_wide(atoms)) {
  const size_t bytes = bytes_for(atoms, slots);
  if (bytes <= room.size()) {
    rows_ = room.data();
    return;
  }
  heap_rows_ = std::make_unique_for_overwrite<uint8_t[]>(bytes);
  rows_ = heap_rows_.get();
}

PackedCipInputs PackedCipInputs::laid_out(uint32_t atoms, uint32_t slots, std::span<uint8_t> room) {
  return PackedCipInputs(atoms, slots, room);
}

PackedCipInputs::Writer PackedCipInputs::writer() const {
  Writer w;
  w.neighbors_ = rows_;
  w.elements_ = w.neighbors_ + size_t{slots_} * neighbor_bytes();
  w.hydrogens_ = w.elements_ + atoms_;
  w.counts_ = w.hydrogens_ + atoms_;
  w.weights_ = w.counts_ + atoms_;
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
  const Writer rows = packed.writer();
  for (size_t i = 0; i < n; ++i)
    rows.write_atom(i, inputs.invariants()[i], inputs.hydrogens()[i],
                    inputs.first_slot()[i + 1] - inputs.first_slot()[i]);
  const CipRankInputs::Slot* const slots = inputs.slots().data();
  for (size_t k = 0; k < total; ++k) rows.write_slot(k, slots[k].weight, slots[k].neighbor);
  return packed;
}

void PackedCipInputs::unpack(CipRankInputs& out) const {
  const size_t n = atoms_;
  const size_t total = slots_;
  const Writer rows = writer();
  const uint8_t* const elements = rows.elements_;
  const uint8_t* const neighbors = rows.neighbors_;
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
    filled += counts[i];
  }
  out_first_slot[n] = filled;
  for (size_t k = 0; k < total; ++k) {
    const uint32_t neighbor =
        wide_ ? load_narrow<uint32_t>(neighbors, k) : load_narrow<uint16_t>(neighbors, k);
    out_slots[k] = CipRankInputs::Slot{weights[k], neighbor};
  }
  out.symmetry_work_left = kSymmetryWorkPerSlot * (n + filled);
  out.later_values.clear();
  out.later_pass = 0;
  out.proved_sets.clear();
}

}  // namespace brevantis::stereo::cip_ranks
