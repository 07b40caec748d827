#include "stereo/cip_ranks/packed_cip_inputs.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "stereo/cip_ranks/rank_symmetry.hpp"

namespace brevantis::stereo::cip_ranks {

namespace {

template <class T>
void store_narrow(uint8_t* rows, size_t index, T value) {
  std::memcpy(rows + index * sizeof(T), &value, sizeof(T));
}

template <class T>
T load_narrow(const uint8_t* rows, size_t index) {
  T value;
  std::memcpy(&value, rows + index * sizeof(T), sizeof(T));
  return value;
}

bool fits_narrow_rows(const CipRankInputs& inputs) {
  const size_t n = inputs.atom_count();
  const uint64_t* invariants = inputs.invariants().data();
  const uint32_t* hydrogens = inputs.hydrogens().data();
  uint64_t widest_invariant = 0;
  uint32_t most_hydrogens = 0;
  for (size_t i = 0; i < n; ++i) {
    widest_invariant |= invariants[i];
    most_hydrogens |= hydrogens[i];
  }
  uint32_t widest_weight = 0;
  for (const CipRankInputs::Slot& slot : inputs.slots())
    widest_weight |= slot.weight;
  // Every slot count is at most kMaxCipNeighbors, which the reading checks.
  return widest_invariant <= std::numeric_limits<uint32_t>::max() && most_hydrogens <= 0xFF &&
         widest_weight <= 0xFF;
}

}  // namespace

PackedCipInputs::PackedCipInputs(uint32_t atoms, uint32_t slots, bool wide)
    : atoms_(atoms), slots_(slots), wide_(wide) {
  rows_ = std::make_unique_for_overwrite<uint8_t[]>(size_t{atoms} * 6 + size_t{slots} * (neighbor_bytes() + 1));
}

std::optional<PackedCipInputs> PackedCipInputs::pack(const CipRankInputs& inputs) {
  const size_t n = inputs.atom_count();
  const size_t total = inputs.slots().size();
  if (n > std::numeric_limits<uint32_t>::max() || total > std::numeric_limits<uint32_t>::max() ||
      !fits_narrow_rows(inputs))
    return std::nullopt;
  const bool wide = n > size_t{1} << 16;
  PackedCipInputs packed(static_cast<uint32_t>(n), static_cast<uint32_t>(total), wide);
  uint8_t* const invariants = packed.rows_.get();
  uint8_t* const neighbors = invariants + n * 4;
  uint8_t* const hydrogens = neighbors + total * packed.neighbor_bytes();
  uint8_t* const counts = hydrogens + n;
  uint8_t* const weights = counts + n;
  for (size_t i = 0; i < n; ++i) {
    store_narrow(invariants, i, static_cast<uint32_t>(inputs.invariants()[i]));
    hydrogens[i] = static_cast<uint8_t>(inputs.hydrogens()[i]);
    counts[i] = static_cast<uint8_t>(inputs.first_slot()[i + 1] - inputs.first_slot()[i]);
  }
  const CipRankInputs::Slot* const slots = inputs.slots().data();
  for (size_t k = 0; k < total; ++k) {
    if (wide) {
      store_narrow(neighbors, k, slots[k].neighbor);
    } else {
      store_narrow(neighbors, k, static_cast<uint16_t>(slots[k].neighbor));
    }
    weights[k] = static_cast<uint8_t>(slots[k].weight);
  }
  return packed;
}

void PackedCipInputs::unpack(CipRankInputs& out) const {
  const size_t n = atoms_;
  const size_t total = slots_;
  const uint8_t* const invariants = rows_.get();
  const uint8_t* const neighbors = invariants + n * 4;
  const uint8_t* const hydrogens = neighbors + total * neighbor_bytes();
  const uint8_t* const counts = hydrogens + n;
  const uint8_t* const weights = counts + n;
  out.lay_out(n, total);
  uint64_t* const out_invariants = out.invariants().data();
  uint32_t* const out_hydrogens = out.hydrogens().data();
  uint32_t* const out_first_slot = out.first_slot().data();
  CipRankInputs::Slot* const out_slots = out.slots().data();
  uint32_t filled = 0;
  for (size_t i = 0; i < n; ++i) {
    out_invariants[i] = load_narrow<uint32_t>(invariants, i);
    out_hydrogens[i] = hydrogens[i];
    out_first_slot[i] = filled;
    filled += counts[i];
  }
  out_first_slot[n] = filled;
  for (size_t k = 0; k < total; ++k) {
    const uint32_t neighbor = wide_ ? load_narrow<uint32_t>(neighbors, k) : load_narrow<uint16_t>(neighbors, k);
    out_slots[k] = CipRankInputs::Slot{weights[k], neighbor};
  }
  out.symmetry_work_left = kSymmetryWorkPerSlot * (n + filled);
  out.later_values.clear();
  out.later_rows = 0;
  out.proved_sets.clear();
}

}  // namespace brevantis::stereo::cip_ranks
