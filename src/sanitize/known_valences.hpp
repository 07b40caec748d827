#pragma once

// The valences of the atoms nothing has changed for, read from the table
// computed at the start of sanitization, and the rows of the changed atoms
// summed again: the sweeps `known_valences` and `compare_and_know_valences`
// make, with visitors for the steps that gather more on the same walk.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>

#include "model/topology.hpp"
#include "sanitize/sanitize_valence_reuse.hpp"
#include "valence/valence_cache.hpp"
#include "valence/valence_table.hpp"

namespace brevantis::sanitize::known_detail {

// Whether a recorded cell holds the value itself rather than a saturated
// bound of it.
constexpr bool exact_cell(int32_t v) { return v > INT8_MIN && v < INT8_MAX; }

// `known_valences_visiting` for a block whose record is sized to its
// atoms and whose sums cannot wrap, the changed atoms' rows summed in one
// sweep over the bonds into the table's own columns. The sweep hands every
// bond to `on_bond`; `same(i, flags)`, asked for each atom in order after
// it with what the atom's row shows (kFlaggedAromatic where a bond flagged
// aromatic touches it), tells whether the atom is as recorded. With
// `kQueries` false the bonds are known to hold no query.
template <bool kQueries = true, class BondVisit, class SameAtom, class ChangedVisit>
inline size_t known_valences_by_bond_sweep(
    const model::TopologyBlock& topology, const valence::ValenceCache& recorded, bool exact,
    valence::ValenceCache& out, BondVisit&& on_bond, SameAtom&& same, ChangedVisit&& on_changed) {
  using namespace valence::table_detail;
  const size_t n = topology.atom_count();
  out.explicit_valence.assign(n, 0);
  out.implicit_hydrogens.assign(n, 0);
  int32_t* const ev = out.explicit_valence.data();
  int32_t* const h = out.implicit_hydrogens.data();
  sum_bond_halves<kQueries>(topology.bonds().data(), topology.bond_count(), ev, h, on_bond);
  const NeutralValenceTable& neutral_table = neutral_valence_table(true);
  const model::Atom* const atoms = topology.atoms().data();
  const int32_t* const recorded_ev = recorded.explicit_valence.data();
  const int32_t* const recorded_h = recorded.implicit_hydrogens.data();
  size_t left_out = 0;
  for (size_t i = 0; i < n; ++i) {
    uint8_t entry = kNoNeutralValence;
    const uint32_t flags = static_cast<uint32_t>(h[i]);
    if (!same(i, flags)) {
      on_changed(i, (flags & kFlaggedAromatic) != 0);
      entry = neutral_valence_entry(neutral_table, atoms[i], static_cast<uint32_t>(ev[i]), flags);
      if (entry != kNoNeutralValence) {
        ev[i] = entry & 0x0F;
        h[i] = entry >> 4;
        continue;
      }
    } else if (exact || (exact_cell(recorded_ev[i]) && exact_cell(recorded_h[i]))) {
      ev[i] = recorded_ev[i];
      h[i] = recorded_h[i];
      continue;
    }
    ev[i] = -1;
    h[i] = -1;
    ++left_out;
  }
  return left_out;
}

// The table of the topology as far as it is known without the full
// computation, into `out`: the recorded valences of the atoms flagged
// unchanged, and the values the neutral valence table holds for the changed
// ones, read through their rows. Where the strict computation succeeds its
// values are the lenient ones too, so the table serves the hydrogen
// adjustment as well as the final strict table. Returns how many atoms it
// leaves at -1: changed atoms the neutral valence table does not hold, and
// unchanged ones whose recorded value might be a saturated cell rather than the
// value computed (the table holds 8-bit cells).
// `on_changed(i, flagged)` is called, in the same pass, for each changed
// atom with whether a bond flagged aromatic touches it (when `unchanged` is
// sized to the atoms, as a comparison leaves it), read on the walk of its
// row that finds its values. With `exact`, every recorded value is exact
// (see values_exact), and the recorded table is copied whole, so that the
// pass only reads the changed atoms' rows. With `by_bond_sweep` the changed
// atoms' rows are summed instead in one sweep over the bonds, as the first
// table sums them, which costs less once many atoms have changed.
template <class ChangedVisit>
inline size_t known_valences_visiting(const model::TopologyBlock& topology,
                                      const valence::ValenceCache& recorded,
                                      const FlagRow& unchanged, bool exact,
                                      valence::ValenceCache& out, ChangedVisit&& on_changed,
                                      bool by_bond_sweep = false) {
  using namespace valence::table_detail;
  const size_t n = unchanged.size();
  const bool sized = recorded.explicit_valence.size() == n && recorded.implicit_hydrogens.size() == n;
  if (by_bond_sweep && sized && n == topology.atom_count() && topology.bond_count() < kMaxSummedBonds) {
    const Flag* const same = unchanged.data();
    return known_valences_by_bond_sweep(
        topology, recorded, exact, out, [](size_t, const model::Bond&) {},
        [=](size_t i, uint32_t) { return is_set(same[i]); }, on_changed);
  }
  const bool copied = exact && sized;
  if (copied) {
    out.explicit_valence.assign(recorded.explicit_valence.begin(), recorded.explicit_valence.end());
    out.implicit_hydrogens.assign(recorded.implicit_hydrogens.begin(), recorded.implicit_hydrogens.end());
  } else {
    out.explicit_valence.assign(n, -1);
    out.implicit_hydrogens.assign(n, -1);
  }
  // Changed atoms are read off the table only in a block whose sums cannot
  // wrap; elsewhere they are all left out.
  const bool rows = n == topology.atom_count();
  const bool summed = rows && topology.bond_count() < kMaxSummedBonds;
  // The rows and tables are read through plain pointers taken here: the
  // stores into the table's columns could otherwise reach them.
  const NeutralValenceTable& neutral_table = neutral_valence_table(true);
  const model::Atom* const atoms = topology.atoms().data();
  const model::Bond* const bonds = topology.bonds().data();
  const model::Adjacency& adjacency = topology.adjacency();
  const model::AdjacencyOffset* const offsets = adjacency.offsets().data();
  const model::AdjacencyEntry* const entries = adjacency.entries().data();
  const Flag* const same = unchanged.data();
  const int32_t* const recorded_ev = recorded.explicit_valence.data();
  const int32_t* const recorded_h = recorded.implicit_hydrogens.data();
  int32_t* const ev = out.explicit_valence.data();
  int32_t* const h = out.implicit_hydrogens.data();
  size_t left_out = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!is_set(same[i])) {
      if (!rows) {
        if (copied) ev[i] = h[i] = -1;
        ++left_out;
        continue;
      }
      const std::span<const model::AdjacencyEntry> row(entries + offsets[i], entries + offsets[i + 1]);
      uint32_t row_flags = 0;
      uint8_t entry = kNoNeutralValence;
      if (summed) {
        entry = neutral_valence_of_row(neutral_table, atoms[i], i, bonds, row, row_flags);
      } else {
        for (const model::AdjacencyEntry& e : row)
          row_flags |= bonds[e.bond.index()].is_aromatic ? kFlaggedAromatic : 0;
      }
      on_changed(i, (row_flags & kFlaggedAromatic) != 0);
      if (entry == kNoNeutralValence) {
        if (copied) ev[i] = h[i] = -1;
        ++left_out;
        continue;
      }
      ev[i] = entry & 0x0F;
      h[i] = entry >> 4;
      continue;
    }
    if (copied) continue;
    if (!exact_cell(recorded_ev[i]) || !exact_cell(recorded_h[i])) {
      ++left_out;
      continue;
    }
    ev[i] = recorded_ev[i];
    h[i] = recorded_h[i];
  }
  return left_out;
}

// Whether compare_and_know_valences_visiting serves the record and table:
// the record lines up with the block, the table is sized to its atoms and
// the sums cannot wrap.
inline bool sweeps_compare(const AromaticInputs& inputs, const model::TopologyBlock& topology,
                    const valence::ValenceCache& recorded) {
  const size_t n = topology.atom_count();
  return inputs.lines_up(topology) && recorded.explicit_valence.size() == n &&
         recorded.implicit_hydrogens.size() == n &&
         topology.bond_count() < valence::table_detail::kMaxSummedBonds;
}

// compare_and_know_valences for a block sweeps_compare serves, handing
// every bond to `on_bond` and each changed atom to `on_changed` as
// known_valences_visiting does. The flags start set; a changed bond clears
// both its atoms in the sweep over the bonds, and the sweep over the atoms
// clears those whose own key changed before it reads their values.
template <class BondVisit, class ChangedVisit>
inline size_t compare_and_know_valences_visiting(
    const AromaticInputs& inputs, const model::TopologyBlock& topology, const valence::ValenceCache& recorded,
    bool exact, FlagRow& unchanged, bool& all_unchanged, valence::ValenceCache& out, BondVisit&& on_bond,
    ChangedVisit&& on_changed) {
  const size_t n = topology.atom_count();
  unchanged.resize_for_overwrite(n);
  Flag* const flags = unchanged.data();
  std::fill_n(flags, n, Flag::Set);
  const Flag* const bond_flags = inputs.bond_flags();
  const uint16_t* const keys = inputs.atom_keys();
  const model::Atom* const atoms = topology.atoms().data();
  bool all = true;
  const size_t left_out = known_valences_by_bond_sweep(
      topology, recorded, exact, out,
      [&](size_t j, const model::Bond& b) {
        on_bond(j, b);
        if (AromaticInputs::bond_as_recorded(bond_flags[j], b)) return;
        flags[b.begin.index()] = Flag::Clear;
        flags[b.end.index()] = Flag::Clear;
      },
      [&](size_t i, uint32_t) {
        const bool same = is_set(flags[i]) && AromaticInputs::atom_as_recorded(keys[i], atoms[i]);
        flags[i] = flag_if(same);
        all &= same;
        return same;
      },
      on_changed);
  all_unchanged = all;
  return left_out;
}

// compare_and_know_valences_visiting for a record with no atom or bond
// flagged aromatic (as a Kekule form without aromatic flags leaves it), of
// a block whose hydrogen counts are still the recorded ones. Each recorded
// key and bond flag then says "not aromatic", so an atom is as recorded
// exactly when it is not aromatic and no bond flagged aromatic touches it,
// which the sweep over the bonds shows in its row: the record itself is
// not read. The record is one the block is served by (compute_and_record
// found it so), so no bond holds a query.
template <class BondVisit, class ChangedVisit>
inline size_t compare_unflagged_and_know_valences_visiting(
    const model::TopologyBlock& topology, const valence::ValenceCache& recorded, bool exact,
    FlagRow& unchanged, bool& all_unchanged, valence::ValenceCache& out, BondVisit&& on_bond,
    ChangedVisit&& on_changed) {
  const size_t n = topology.atom_count();
  unchanged.resize_for_overwrite(n);
  Flag* const flags = unchanged.data();
  const model::Atom* const atoms = topology.atoms().data();
  bool all = true;
  const size_t left_out = known_valences_by_bond_sweep<false>(
      topology, recorded, exact, out, on_bond,
      [&](size_t i, uint32_t row) {
        const bool same =
            !atoms[i].properties.is_aromatic && (row & valence::table_detail::kFlaggedAromatic) == 0;
        flags[i] = flag_if(same);
        all &= same;
        return same;
      },
      on_changed);
  all_unchanged = all;
  return left_out;
}

}  // namespace brevantis::sanitize::known_detail
