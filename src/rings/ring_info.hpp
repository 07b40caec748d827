#pragma once

// The ring information of a molecule: the rings every atom and bond belongs
// to, the ring lists themselves, the unique ring families and the ring
// decomposition behind them. Ring perception fills it; everything that asks
// ring questions reads it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "diagnostics/debug.hpp"
#include "model/source_ring_info.hpp"
#include "rings/ring_errors.hpp"
#include "rings/ring_find_type.hpp"
#include "rings/ring_member_rows.hpp"

namespace brevantis::ringdecomposer {
struct KeptDecomposition;
struct RingDecomposition;
}  // namespace brevantis::ringdecomposer

namespace brevantis::rings {

using FusedRingMatrix = std::vector<std::vector<bool>>;

class RingInfo {
 public:
  bool initialized = false;
  RingFindType find_type = RingFindType::Other;
  // Set by a holder that has checked that the ring and family lists pair up
  // and name only atoms and bonds below the membership rows' counts, so that
  // readers asking the same need not walk the lists again; every change of
  // the lists or rows made here clears it.
  bool lists_within_rows = false;
  // Per atom (bond): the indices of the rings holding it, ascending.
  MemberRows atom_members;
  MemberRows bond_members;
  // Ring r as its atoms in ring order, and as its bonds: bond k joins atoms
  // k and k+1, the last bond closes the ring.
  RingLists atom_rings;
  RingLists bond_rings;
  RingLists atom_ring_families;
  RingLists bond_ring_families;
  std::optional<uint32_t> relevant_cycle_count;
  // Shared by copies; never changed once built.
  std::shared_ptr<const ringdecomposer::KeptDecomposition> decomposition;
  FusedRingMatrix fused_rings;
  std::vector<size_t> num_fused_bonds;

  // Provided rather than defaulted: a record made by value (`RingInfo()`,
  // an optional's `emplace()`) would otherwise be cleared byte by byte
  // before its members, which all set themselves, are made.
  RingInfo() noexcept {}
  RingInfo(const RingInfo&) = default;
  RingInfo(RingInfo&&) noexcept = default;
  RingInfo& operator=(const RingInfo&) = default;
  RingInfo& operator=(RingInfo&&) noexcept = default;
  ~RingInfo() = default;

  // Keeps only the storage the tables use: a record stored into a molecule
  // may be held for long, and its tables may sit in larger storage that
  // records of earlier, larger molecules left. The record reads as before.
  void fit_storage();

  // An initialized record with empty membership rows and no rings.
  static RingInfo new_(RingFindType find_type, size_t atom_count, size_t bond_count);

  // What `validate` builds a record from: the flag, find type and counts of
  // the molecule and the seven stored parts, each taken over.
  struct StoredParts {
    bool initialized = false;
    RingFindType find_type = RingFindType::Other;
    size_t atom_count = 0;
    size_t bond_count = 0;
    IndexTable atom_rings;
    IndexTable bond_rings;
    IndexTable atom_ring_families;
    IndexTable bond_ring_families;
    std::optional<uint32_t> relevant_cycle_count;
    FusedRingMatrix fused_rings;
    std::vector<size_t> num_fused_bonds;
  };
  // Builds a record from stored parts after checking every invariant; the
  // memberships are derived, the decomposition is left absent.
  static std::expected<RingInfo, std::string_view> validate(StoredParts parts);

  // A record of type `Other` holding the given rings, checked against the
  // atom and bond counts.
  static std::expected<RingInfo, RingFindingError> from_ring_lists(size_t atom_count, size_t bond_count,
                                                                   const IndexTable& atom_rings,
                                                                   const IndexTable& bond_rings);

  static std::expected<RingInfo, RingFindingError> from_source_ring_info(const model::SourceRingInfo& source);
  // The query graph's stored form of this record.
  model::SourceRingInfo to_source_ring_info() const;

  // Back to the uninitialized state; families, count and decomposition go
  // too when `reset_families` is set. Does nothing on an uninitialized record.
  void reset(bool reset_families);

  // Appends one ring; returns the new ring count. The fused-ring fields are
  // emptied since they no longer describe the ring set.
  std::expected<size_t, RingFindingError> add_ring(std::span<const size_t> atoms,
                                                   std::span<const size_t> bonds);

  // Appends rings (atoms[i], bonds[i]) as `add_ring` does one by one, with
  // the membership rows laid out once.
  std::expected<size_t, RingFindingError> add_rings(const IndexTable& atoms, const IndexTable& bonds);

  // Appends rings for a caller that finds them one at a time: each ring is
  // in the ring lists at once, and all of them are entered in the membership
  // rows in one pass when the batch ends (also on an early return). Nothing
  // may read the membership rows while a batch is open.
  class RingBatch {
   public:
    explicit RingBatch(RingInfo& info) : info_(info), first_(info.num_rings()) {
      info.lists_within_rows = false;
    }
    RingBatch(const RingBatch&) = delete;
    RingBatch& operator=(const RingBatch&) = delete;
    ~RingBatch() { info_.index_rings(first_); }
    // As `add_ring`. Inline: a batch adds every ring of a molecule, and a
    // call would cost about as much as the two appends.
    std::expected<size_t, RingFindingError> add(RingRow atoms, RingRow bonds) {
      if (atoms.size() != bonds.size()) return std::unexpected(RingFindingError::Value{"length mismatch"});
      // As `append_ring`, with the fused-ring fields cleared only when set.
      if (!info_.fused_rings.empty()) info_.fused_rings.clear();
      if (!info_.num_fused_bonds.empty()) info_.num_fused_bonds.clear();
      info_.atom_rings.push_back(atoms);
      info_.bond_rings.push_back(bonds);
      return info_.atom_rings.size();
    }
    // As `add` for a ring of `count` atoms whose lists the caller writes in
    // place into the rows returned, instead of building them elsewhere to be
    // copied. Both rows must be written, or the ring taken back with
    // `withdraw_last`, before anything reads the ring lists.
    struct RingRows {
      std::span<RingIndex> atoms;
      std::span<RingIndex> bonds;
    };
    RingRows add_for_writing(size_t count) {
      if (!info_.fused_rings.empty()) info_.fused_rings.clear();
      if (!info_.num_fused_bonds.empty()) info_.num_fused_bonds.clear();
      const std::span<RingIndex> atoms = info_.atom_rings.append_row(count);
      return RingRows{atoms, info_.bond_rings.append_row(count)};
    }
    // Takes back the last ring this batch added.
    void withdraw_last() {
      info_.atom_rings.pop_back();
      info_.bond_rings.pop_back();
    }

   private:
    RingInfo& info_;
    size_t first_;
  };

  // Resizes the membership rows to the given counts (new rows empty).
  void resize_members(size_t atom_count, size_t bond_count);

  size_t num_rings() const { return atom_rings.size(); }

  // Queries; an index outside the membership tables is in no ring. Inline:
  // per-atom loops (invariants, typing, matching) ask them for every atom.
  RingRow atom_rings_of(size_t atom) const {
    if (atom >= atom_members.size()) return {};
    return atom_members[atom];
  }
  RingRow bond_rings_of(size_t bond) const {
    if (bond >= bond_members.size()) return {};
    return bond_members[bond];
  }
  size_t num_atom_rings(size_t atom) const { return atom_members.row_size(atom); }
  size_t num_bond_rings(size_t bond) const { return bond_members.row_size(bond); }
  std::vector<size_t> atom_ring_sizes(size_t atom) const;
  std::vector<size_t> bond_ring_sizes(size_t bond) const;
  size_t min_atom_ring_size(size_t atom) const;
  size_t min_bond_ring_size(size_t bond) const;
  bool is_atom_in_ring_of_size(size_t atom, size_t size) const;
  bool is_bond_in_ring_of_size(size_t bond, size_t size) const;
  bool atoms_share_five_membered_ring(size_t a, size_t b) const;

  // Whether a decomposition describes this record's ring families (the test
  // a restored state must pass before it is installed).
  bool describes_families(const ringdecomposer::RingDecomposition& state) const;
  // The same for a kept decomposition, whose families are those of the
  // record that computed it: the counts agree and the graph covers the rows.
  bool describes_families(const ringdecomposer::KeptDecomposition& kept) const;

  // Checks a restored ring state against this record and installs it
  // (replacing the membership rows and the decomposition); on failure the
  // record is unchanged. `left_out_orders` names the bond orders whose
  // bonds are not edges of the state's graph, which the caller has found
  // to be the molecule's own graph.
  std::expected<void, std::string_view> apply_persisted_state(
      std::optional<IndexTable> atom_memberships, std::optional<IndexTable> bond_memberships,
      std::optional<ringdecomposer::RingDecomposition> state, uint32_t left_out_orders);

 private:
  // Enters rings `first` onwards in the membership rows.
  void index_rings(size_t first);
  // Appends the lists of one ring (lengths checked by the caller) and drops
  // the fused-ring fields.
  void append_ring(std::span<const size_t> atoms, std::span<const size_t> bonds);
};

// Both print as the stored form: model::SourceRingInfo { initialized: .., .. }.
void debug_fmt(DebugWriter& w, const RingInfo& info);

}  // namespace brevantis::rings
