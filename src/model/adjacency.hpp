#pragma once

// The neighbour index of a topology in compressed rows: the entries of atom
// i, (neighbour, bond) pairs, are entries[offsets[i] .. offsets[i + 1]).

#include <cstdint>
#include <expected>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "containers/adjacency_entry.hpp"
#include "ids/ids.hpp"
#include "model/bond.hpp"
#include "model/errors.hpp"

namespace brevantis::model {

using AdjacencyEntry = brevantis::AdjacencyEntry;

using AdjacencyOffset = brevantis::AdjacencyOffset;

class Adjacency {
 public:
  // Rows list their entries in bond order; each bond gives its begin atom's
  // entry before its end atom's. Fails on an endpoint out of range, a
  // repeated bond id or a repeated atom pair.
  static std::expected<Adjacency, AdjacencyError> build(size_t atom_count, std::span<const Bond> bonds);
  // For bonds already accepted by the topology constructor; anything else
  // stops the process.
  static Adjacency build_valid(size_t atom_count, std::span<const Bond> bonds);
  // The rows `build` gives for bonds whose builder has made sure of what
  // `build` tests (ends in range, ids by position, no atom bonded to itself,
  // no pair twice) and has counted each atom's bonds into `degrees` (one
  // per atom), without testing or counting again.
  // Fails only when the entries would not fit their offsets.
  static std::expected<Adjacency, AdjacencyError> build_counted(std::span<const uint32_t> degrees,
                                                                std::span<const Bond> bonds);

  // Whether the rows of `bond_count` bonds, two entries per bond, have an
  // offset for every entry and for the end of the last row.
  static constexpr bool holds_entries_of(size_t bond_count) {
    return bond_count <= std::numeric_limits<AdjacencyOffset>::max() / 2;
  }

  // The entries of one atom; empty for an index past the last atom.
  std::span<const AdjacencyEntry> neighbors(size_t atom) const {
    if (atom + 1 >= offsets_.size()) return {};
    return std::span<const AdjacencyEntry>(entries_).subspan(offsets_[atom],
                                                             offsets_[atom + 1] - offsets_[atom]);
  }
  std::span<const AdjacencyEntry> neighbors(AtomId atom) const { return neighbors(atom.value); }
  size_t degree(AtomId atom) const { return neighbors(atom).size(); }

  // At least one offset, the empty adjacency's single zero included.
  const std::vector<AdjacencyOffset>& offsets() const {
    return offsets_.empty() ? empty_offsets() : offsets_;
  }
  const std::vector<AdjacencyEntry>& entries() const { return entries_; }
  // Whether rows built for a valid block (bond ids by position) still name
  // the two atoms of each of `bonds` over `atom_count` atoms: the bond count
  // is the same, every bond sits at its id and joins, in either order, the
  // two atoms whose rows hold its entries. Rows do not depend on which end
  // of a bond is its begin, so these are then the rows `build` gives for
  // `bonds`. For whoever edits bonds in place and must tell whether the
  // rows still hold.
  bool rows_hold_for(size_t atom_count, std::span<const Bond> bonds) const;

  bool operator==(const Adjacency& other) const {
    return offsets() == other.offsets() && entries_ == other.entries_;
  }

 private:
  Adjacency() = default;
  Adjacency(std::vector<AdjacencyOffset> offsets, std::vector<AdjacencyEntry> entries)
      : offsets_(std::move(offsets)), entries_(std::move(entries)) {}

  // The single offset of the empty adjacency.
  static const std::vector<AdjacencyOffset>& empty_offsets();

  // Left without storage by the empty adjacency, which molecules make and
  // drop often; `offsets()` then reads the shared single zero.
  std::vector<AdjacencyOffset> offsets_;
  std::vector<AdjacencyEntry> entries_;

  friend class TopologyBlock;
};

// Adjacency { offsets: [..], entries: [(AtomId(1), BondId(0)), ..] }
void debug_fmt(DebugWriter& w, const AdjacencyEntry& e);
void debug_fmt(DebugWriter& w, const Adjacency& a);

}  // namespace brevantis::model
