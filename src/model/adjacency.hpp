#pragma once

// The neighbour index of a topology in compressed rows: the entries of atom
// i, (neighbour, bond) pairs, are entries[offsets[i] .. offsets[i + 1]).

#include <algorithm>
#include <cstdint>
#include <expected>
#include <limits>
#include <span>
#include <utility>

#include "containers/adjacency_entry.hpp"
#include "containers/paired_arrays.hpp"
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
    const std::span<const AdjacencyOffset> offsets = rows_.first();
    if (atom + 1 >= offsets.size()) return {};
    return rows_.second().subspan(offsets[atom], offsets[atom + 1] - offsets[atom]);
  }
  std::span<const AdjacencyEntry> neighbors(AtomId atom) const { return neighbors(atom.value); }
  size_t degree(AtomId atom) const { return neighbors(atom).size(); }

  // At least one offset, the empty adjacency's single zero included.
  std::span<const AdjacencyOffset> offsets() const {
    return rows_.first().empty() ? empty_offsets() : rows_.first();
  }
  std::span<const AdjacencyEntry> entries() const { return rows_.second(); }
  // Whether rows built for a valid block (bond ids by position) still name
  // the two atoms of each of `bonds` over `atom_count` atoms: the bond count
  // is the same, every bond sits at its id and joins, in either order, the
  // two atoms whose rows hold its entries. Rows do not depend on which end
  // of a bond is its begin, so these are then the rows `build` gives for
  // `bonds`. For whoever edits bonds in place and must tell whether the
  // rows still hold.
  bool rows_hold_for(size_t atom_count, std::span<const Bond> bonds) const;

  bool operator==(const Adjacency& other) const {
    return std::ranges::equal(offsets(), other.offsets()) && std::ranges::equal(entries(), other.entries());
  }

 private:
  Adjacency() = default;
  // Rows for `atom_count` atoms and `entry_count` entries, all unset.
  Adjacency(size_t atom_count, size_t entry_count) : rows_(atom_count + 1, entry_count) {}

  // The single offset of the empty adjacency.
  static std::span<const AdjacencyOffset> empty_offsets();

  // The offsets, one per atom and one for the end of the last row, then
  // the entries: a molecule's rows are built, copied and dropped whole, so
  // both sit in one allocation. Left without storage by the empty
  // adjacency, which molecules make and drop often; `offsets()` then reads
  // the shared single zero.
  containers::PairedArrays<AdjacencyOffset, AdjacencyEntry> rows_;

  friend class TopologyBlock;
};

// Adjacency { offsets: [..], entries: [(AtomId(1), BondId(0)), ..] }
void debug_fmt(DebugWriter& w, const AdjacencyEntry& e);
void debug_fmt(DebugWriter& w, const Adjacency& a);

}  // namespace brevantis::model
