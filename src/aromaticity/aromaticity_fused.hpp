#pragma once

// The 4n+2 search over candidate rings: grouping rings that share a bond into
// fused systems, testing connected subsets of each system, and marking the
// atoms and bonds of the subsets that pass.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <span>
#include <vector>

#include "aromaticity/aromaticity_donors.hpp"
#include "aromaticity/aromaticity_errors.hpp"
#include "containers/pod_buffer.hpp"
#include "model/atom.hpp"
#include "model/bond.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::aromaticity {

// Rings of more bonds than this have no fused neighbours.
inline constexpr size_t kMaxFusedRingBonds = 24;
// Most rings one subset may hold.
inline constexpr size_t kMaxSubsetRings = 6;
// Systems of more rings than this are only tried one and two rings at a time.
inline constexpr size_t kLargeSystemRings = 300;

// Rows of indices stored back to back: row r is items[offsets[r], offsets[r+1]).
// A molecule's ring tables then live in two buffers that are reused from one
// molecule to the next instead of one heap block per row.
class RingRows {
 public:
  RingRows() { offsets_.push_back(0); }
  explicit RingRows(const rings::IndexTable& table);

  size_t size() const { return offsets_.size() - 1; }
  bool empty() const { return size() == 0; }
  std::span<const size_t> operator[](size_t r) const {
    return {items_.data() + offsets_[r], items_.data() + offsets_[r + 1]};
  }
  std::span<const size_t> items() const { return {items_.data(), items_.size()}; }

  void clear() {
    offsets_.resize(1);
    items_.clear();
  }
  void push(size_t value) { items_.push_back(value); }
  void end_row() { offsets_.push_back(items_.size()); }
  // Appends `row` as a row of its own. Rows are a few entries long, so they
  // are copied entry by entry.
  template <class Row>
  void push_row(const Row& row) {
    const size_t at = items_.size();
    items_.resize_for_overwrite(at + row.size());
    size_t* out = items_.data() + at;
    for (size_t k = 0; k < row.size(); ++k) out[k] = row[k];
    offsets_.push_back(items_.size());
  }
  // Drops the last row and everything pushed after it.
  void drop_last_row() {
    offsets_.pop_back();
    items_.resize(offsets_.back());
  }

  rings::IndexTable to_table() const;
  // Heap bytes held, so per-thread copies can be released after a very large molecule.

 private:
  containers::detail::PodBuffer<size_t> offsets_;
  containers::detail::PodBuffer<size_t> items_;
};

// Flags a bond of an aromatic ring; a single or double one becomes aromatic
// and flags its ends.
inline void mark_bond_aromatic(std::span<model::Atom> atoms, model::Bond& bond) {
  bond.is_aromatic = true;
  if (bond.order == model::BondOrder::Single || bond.order == model::BondOrder::Double) {
    bond.order = model::BondOrder::Aromatic;
    atoms[bond.begin.value].properties.is_aromatic = true;
    atoms[bond.end.value].properties.is_aromatic = true;
  }
}

// Per ring, the ascending rings sharing exactly one bond with it.
void fused_ring_neighbors(const RingRows& ring_bonds, RingRows& neighbors);

// Appends the rings reachable from `start` to `system`, in depth-first
// pre-order; marks them done.
std::expected<void, AromaticityError> collect_fused_system(size_t start, const RingRows& neighbors,
                                                           std::vector<uint8_t>& done,
                                                           std::vector<size_t>& system);

// Advances a k-combination of 0..n-1 in lexicographic order; false after the last.
bool next_ring_combination(std::span<size_t> positions, size_t n);

// The running pi-electron range of a set of atoms.
class ElectronTally {
 public:
  // False once a second undetermined atom is met: the set cannot pass.
  std::expected<bool, AromaticityError> add(PiDonorClass donor) {
    uint32_t add_low = 0;
    uint32_t add_high = 0;
    switch (donor) {
      case PiDonorClass::One:
        add_low = add_high = 1;
        break;
      case PiDonorClass::Two:
        add_low = add_high = 2;
        break;
      case PiDonorClass::OneOrTwo:
        add_low = 1;
        add_high = 2;
        break;
      case PiDonorClass::Any:
        // An undetermined atom may adjust the count once per system.
        if (seen_any_) return false;
        seen_any_ = true;
        add_low = 1;
        add_high = 2;
        break;
      case PiDonorClass::Vacant:
      case PiDonorClass::NotDonor:
        break;
    }
    if (low_ > std::numeric_limits<uint32_t>::max() - add_low ||
        high_ > std::numeric_limits<uint32_t>::max() - add_high) {
      return std::unexpected(overflow_error(add_low));
    }
    low_ += add_low;
    high_ += add_high;
    ++atoms_;
    return true;
  }
  bool passes() const { return range_passes(low_, high_, atoms_); }
  // Whether `atoms` atoms giving between `low` and `high` electrons can be
  // aromatic: some count between is 4n+2, and not every atom gives only a
  // lone pair. Lone pairs alone (a saturated ring of heteroatoms such as a
  // triaziridine) have no pi bond or empty p orbital to spread into, so the
  // atoms stay tetrahedral; `Two` is the one class that adds 2 at the
  // least, so the set is of lone pairs alone exactly when `low` is twice the
  // atoms. Inline, as every candidate ring asks it once.
  static bool range_passes(uint32_t low, uint32_t high, uint64_t atoms) {
    if (low == 2 * atoms) return false;
    if (high < 6) return high == 2;
    for (uint32_t v = low; v <= high; ++v) {
      if (v % 4 == 2) return true;
      if (v == high) break;
    }
    return false;
  }

 private:
  // The error of an addition that would overflow, the low end named first.
  AromaticityError overflow_error(uint32_t add_low) const;

  uint32_t low_ = 0;
  uint32_t high_ = 0;
  uint64_t atoms_ = 0;
  bool seen_any_ = false;
};

std::expected<bool, AromaticityError> passes_huckel_rule(std::span<const size_t> atoms,
                                                         std::span<const PiDonorClass> donors,
                                                         size_t min_atoms);

// Searches one system; marks the atoms and bonds and returns the system's
// aromatic ring count. Only atoms held by one or two rings of a subset count
// its electrons; only bonds held by exactly one ring of a subset that passes
// are marked. Empty `neighbors` tests the rings without connectivity checks.
// `passes_alone`, when given, holds per ring (as indexed in `ring_atoms`)
// whether it passes as a subset of its own, already known for rings of
// distinct atoms and no lower atom bound; such rings are then not counted
// again.
std::expected<size_t, AromaticityError> huckel_fused_system(
    std::span<model::Atom> atoms, std::span<model::Bond> bonds, const RingRows& ring_atoms,
    const RingRows& ring_bonds, std::span<const size_t> system, std::span<const PiDonorClass> donors,
    const RingRows& neighbors, size_t min_atoms, std::span<const uint8_t> passes_alone = {});

}  // namespace brevantis::aromaticity
