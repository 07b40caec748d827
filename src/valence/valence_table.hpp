#pragma once

// The valence table of a block in one sweep over its bonds and one over its
// atoms, with a caller's visitors handed every bond and atom on the way, so
// that a caller who records something of them needs no walk of its own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "valence/valence_cache.hpp"
#include "valence/valence_rows.hpp"

namespace brevantis::valence {

namespace table_detail {

// What a bond of each order code adds to its two atoms, in half units, and
// what it shows their rows. The aromatic flag sits where the neutral valence
// table keeps it; a bond flagged aromatic also shows kFlaggedAromatic,
// which only the visitors read, and a bond of an order outside single to
// aromatic shows kOutsideOrder, which only the table's count reads.
inline constexpr uint8_t kOutsideOrder = 0x10, kAromaticBond = 0x20, kDeclined = 0x40;
inline constexpr uint8_t kFlaggedAromatic = 0x80;
// One aligned word per order, read in one load.
struct alignas(4) OrderHalves {
  uint8_t at_begin = 0;
  uint8_t at_end = 0;
  uint8_t flags = 0;
  uint8_t unused = 0;
};
inline constexpr std::array<OrderHalves, 256> kOrderHalves = [] {
  std::array<OrderHalves, 256> out{};
  for (size_t code = 0; code < out.size(); ++code) {
    const int32_t c = code < kHalfContribution.size() ? kHalfContribution[code] : kNoHalfContribution;
    OrderHalves& o = out[code];
    if (c == kDativeHalves) {
      o.at_end = 2;
    } else if (c < 0) {
      o.flags = kDeclined;
    } else {
      o.at_begin = static_cast<uint8_t>(c);
      o.at_end = static_cast<uint8_t>(c);
    }
    if (code == static_cast<size_t>(model::BondOrder::Aromatic)) o.flags |= kAromaticBond;
    if (code < static_cast<size_t>(model::BondOrder::Single) ||
        code > static_cast<size_t>(model::BondOrder::Aromatic))
      o.flags |= kOutsideOrder;
  }
  return out;
}();

// The valences of a neutral atom without radicals depend only on its
// element, whether it is aromatic, whether its implicit hydrogens are
// suppressed and twice its explicit valence before rounding (below 16 for
// ordinary atoms). Every such case is computed once per mode, by the
// faultless computation itself: the low four bits hold the explicit valence,
// the next three the implicit count; kNoNeutralValence where the computation
// finds nothing.
inline constexpr size_t kNeutralValenceElements = 119, kNeutralValenceSumBits = 4, kNeutralValenceSums = size_t{1} << kNeutralValenceSumBits;
inline constexpr uint8_t kNoNeutralValence = 0xFF;
using NeutralValenceTable = std::array<uint8_t, kNeutralValenceElements * 64>;
NeutralValenceTable build_neutral_valence_table(bool strict);
// Built on first use; inline, so that a table's computation reads it after
// a test of the guard instead of a call.
inline const NeutralValenceTable& neutral_valence_table(bool strict) {
  static const NeutralValenceTable lenient_table = build_neutral_valence_table(false);
  static const NeutralValenceTable strict_table = build_neutral_valence_table(true);
  return strict ? strict_table : lenient_table;
}

// Twice the atom's valence before rounding, from the half units its bonds
// add (never negative).
inline uint32_t doubled_valence(const model::Atom& atom, uint32_t halves) {
  return halves + 2 * uint32_t{atom.properties.explicit_hydrogens};
}
// Zero exactly when the neutral valence table may hold the atom whose row
// shows `flags` and whose sum is `u2`: no declined bond, neutral, without
// radicals, of a small sum (a shift tests u2 < kNeutralValenceSums) and an element
// the table has.
inline uint32_t outside_neutral_valence_table(const model::Atom& atom, uint32_t flags, uint32_t u2) {
  const model::AtomProperties& p = atom.properties;
  return (flags & kDeclined) | static_cast<uint8_t>(p.formal_charge) |
         static_cast<uint8_t>(p.radical_electrons) | (u2 >> kNeutralValenceSumBits) |
         uint32_t{atom.element >= kNeutralValenceElements};
}
// The atom's place in the neutral valence table, for an atom that is not
// uncommon.
inline size_t neutral_valence_index_of(const model::Atom& atom, uint32_t flags, uint32_t u2) {
  const model::AtomProperties& p = atom.properties;
  return (size_t{atom.element} << 6) | ((flags | uint32_t{p.is_aromatic} << 5) & kAromaticBond) |
         (size_t{p.no_implicit} << 4) | static_cast<size_t>(u2);
}

// Per-atom sums of half units stay exact in 32 bits below this many bonds.
inline constexpr size_t kMaxSummedBonds = size_t{1} << 26;

// Adds to `halves` the half units every bond gives each of its atoms and
// or's into `seen` what it shows their rows, handing each bond to `on_bond`
// first; both zeroed and sized to the atoms, for rows that match fewer than
// kMaxSummedBonds bonds. Per atom the sums are those of its row. Bonds a
// caller knows to hold no query (`kQueries` false) are not tested for one.
template <bool kQueries = true, class BondVisit>
inline void sum_bond_halves(const model::Bond* bonds, size_t m, int32_t* halves,
                                                   int32_t* seen, BondVisit&& on_bond) {
  for (size_t j = 0; j < m; ++j) {
    const model::Bond& b = bonds[j];
    on_bond(j, b);
    const OrderHalves o = kOrderHalves[static_cast<uint8_t>(b.order)];
    const int32_t flags = o.flags | (b.is_aromatic ? kAromaticBond | kFlaggedAromatic : 0) |
                          (kQueries && b.rare().query ? kDeclined : 0);
    const size_t u = b.begin.index();
    const size_t v = b.end.index();
    halves[u] += o.at_begin;
    halves[v] += o.at_end;
    seen[u] |= flags;
    seen[v] |= flags;
  }
}

// The neutral valence table's entry for an atom whose row adds `halves` and
// shows `flags`, or kNoNeutralValence where the table loop leaves the atom to
// the fuller computations.
inline uint8_t neutral_valence_entry(const NeutralValenceTable& neutral_table, const model::Atom& atom,
                                                  uint32_t halves, uint32_t flags) {
  const uint32_t u2 = doubled_valence(atom, halves);
  if (outside_neutral_valence_table(atom, flags, u2) != 0) return kNoNeutralValence;
  return neutral_table[neutral_valence_index_of(atom, flags, u2)];
}

// Marks, in the table loop, an atom the table does not serve; above every
// flag a row can show.
inline constexpr uint32_t kOtherAtom = 0x100;
static_assert(((kOutsideOrder | kAromaticBond | kDeclined | kFlaggedAromatic) & kOtherAtom) == 0);

// Computes the atoms the table loop marked, in place; returns how many of
// them the faultless computation leaves out.
size_t marked_atoms(const TopologyRef& t, bool strict, bool cells, int32_t* halves, int32_t* seen);

}  // namespace table_detail

struct FaultlessTableCount {
  // Atoms left at -1 for the full computation.
  size_t left_out = 0;
  // Whether every atom was read off the neutral valence table (its values
  // then lie in 0..15).
  bool all_from_neutral_table = false;
  // Whether a bond of the aromatic order or flagged aromatic may be there:
  // false only when the sweep saw none.
  bool aromatic_bond = true;
  // Whether a bond of an order outside single to aromatic may be there:
  // false only when the sweep saw none.
  bool outside_order = true;
};

// `faultless_valence_table`, handing every bond (`on_bond(index, bond)`) and
// then every atom (`on_atom(index, atom, flagged)`, `flagged` telling
// whether a bond flagged aromatic touches it) to the visitors.
template <class BondVisit, class AtomVisit>
inline FaultlessTableCount faultless_valence_table_visiting(
    const TopologyRef& t, bool strict, bool cells, std::vector<int32_t>& explicit_valence,
    std::vector<int32_t>& implicit_hydrogens, BondVisit&& on_bond, AtomVisit&& on_atom) {
  using namespace table_detail;
  const size_t n = t.atoms.size();
  const model::Atom* const atoms = t.atoms.data();
  const model::Bond* const bonds = t.bonds.data();
  const size_t m = t.bonds.size();
  // Both tables are written through plain pointers, so that the rows'
  // bounds need not be read again per entry.
  explicit_valence.assign(n, 0);
  implicit_hydrogens.assign(n, 0);
  int32_t* const halves = explicit_valence.data();
  int32_t* const seen = implicit_hydrogens.data();
  if (!t.rows_match || m > kMaxSummedBonds) {
    for (size_t j = 0; j < m; ++j) {
      const model::Bond& b = bonds[j];
      on_bond(j, b);
      if (b.is_aromatic && b.begin.index() < n && b.end.index() < n) {
        seen[b.begin.index()] = 1;
        seen[b.end.index()] = 1;
      }
    }
    for (size_t i = 0; i < n; ++i) on_atom(i, atoms[i], seen[i] != 0);
    explicit_valence.assign(n, -1);
    implicit_hydrogens.assign(n, -1);
    return FaultlessTableCount{n, false, true, true};
  }
  // The two tables first collect, per atom, the half units of its bonds and
  // what the atom's row shows of them.
  sum_bond_halves(bonds, m, halves, seen, on_bond);
  const NeutralValenceTable& neutral_table = neutral_valence_table(strict);
  // The common atom, neutral, without radicals, of a small sum and an
  // element the table holds, is read off the table; every other one is
  // only marked here (its flags kept, its sum left in place) and computed
  // after the loop, so that the loop's values stay in registers.
  size_t left_out = 0;
  bool others = false;
  // Every bond shows its flags to both its atoms, so the atoms' flags or'd
  // together tell whether any bond has the aromatic order or flag.
  uint32_t shown = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t flags = static_cast<uint32_t>(seen[i]);
    shown |= flags;
    const model::Atom& atom = atoms[i];
    on_atom(i, atom, (flags & kFlaggedAromatic) != 0);
    const uint32_t u2 = doubled_valence(atom, static_cast<uint32_t>(halves[i]));
    if (outside_neutral_valence_table(atom, flags, u2) == 0) {
      const uint8_t entry = neutral_table[neutral_valence_index_of(atom, flags, u2)];
      if (entry != kNoNeutralValence) {
        halves[i] = entry & 0x0F;
        seen[i] = entry >> 4;
        continue;
      }
    } else if ((flags & kDeclined) == 0) {
      seen[i] = static_cast<int32_t>(flags | kOtherAtom);
      others = true;
      continue;
    }
    halves[i] = -1;
    seen[i] = -1;
    ++left_out;
  }
  if (others) left_out += marked_atoms(t, strict, cells, halves, seen);
  return FaultlessTableCount{left_out, left_out == 0 && !others, (shown & kAromaticBond) != 0,
                             (shown & kOutsideOrder) != 0};
}

namespace table_detail {

// The entry the table loop reads for atom `i` of a block of fewer than
// kMaxSummedBonds bonds, gathered from the atom's own row (`row`, its
// adjacency entries) instead of a sweep over every bond; kNoNeutralValence
// wherever the loop leaves the atom to the fuller computations (a declined
// bond, an uncommon atom or one the table lacks). `row_flags` receives what
// the row shows, as the table loop's visitors see it: kFlaggedAromatic
// where a bond flagged aromatic touches the atom.
inline uint8_t neutral_valence_of_row(const NeutralValenceTable& neutral_table, const model::Atom& atom,
                                                         size_t i, const model::Bond* bonds,
                                                         std::span<const model::AdjacencyEntry> row,
                                                         uint32_t& row_flags) {
  uint32_t halves = 0;
  uint32_t flags = 0;
  for (const model::AdjacencyEntry& e : row) {
    const model::Bond& b = bonds[e.bond.index()];
    const OrderHalves o = kOrderHalves[static_cast<uint8_t>(b.order)];
    halves += b.end.index() == i ? o.at_end : o.at_begin;
    flags |=
        o.flags | (b.is_aromatic ? kAromaticBond | kFlaggedAromatic : 0) | (b.rare().query ? kDeclined : 0);
  }
  row_flags = flags;
  return neutral_valence_entry(neutral_table, atom, halves, flags);
}

inline uint8_t neutral_valence_of_row(const NeutralValenceTable& neutral_table, const model::Atom& atom,
                                                         size_t i, const model::Bond* bonds,
                                                         std::span<const model::AdjacencyEntry> row) {
  uint32_t row_flags = 0;
  return neutral_valence_of_row(neutral_table, atom, i, bonds, row, row_flags);
}

}  // namespace table_detail

// The values the neutral valence table holds for atom `i` of a block, read
// through its row: those the full computation gives (`calc_atom_valences`,
// in 8-bit cells). False wherever the table loop leaves the atom to the
// fuller computations, and for rows not known to match.
inline bool neutral_atom_valences(const TopologyRef& t, size_t i, bool strict,
                                                       int32_t& explicit_valence,
                                                       int32_t& implicit_hydrogens) {
  using namespace table_detail;
  if (!t.rows_match || i >= t.atoms.size() || t.bonds.size() >= kMaxSummedBonds) return false;
  const uint8_t entry =
      neutral_valence_of_row(neutral_valence_table(strict), t.atoms[i], i, t.bonds.data(), t.adjacency.neighbors(i));
  if (entry == kNoNeutralValence) return false;
  explicit_valence = entry & 0x0F;
  implicit_hydrogens = entry >> 4;
  return true;
}

// complete_valence_table for a table with atoms left out.
std::expected<void, ValenceError> complete_left_out_atoms(const TopologyRef& t, bool strict, size_t left_out,
                                                          ValenceCache& table);

// Fills in the `left_out` atoms a faultless table left at -1, in atom order, as
// `calc_atom_valences` computes them, so that the first one that fails
// gives the error. Most tables leave none out.
inline std::expected<void, ValenceError> complete_valence_table(const TopologyRef& t,
                                                                                        bool strict,
                                                                                        size_t left_out,
                                                                                        ValenceCache& table) {
  if (left_out == 0) return {};
  return complete_left_out_atoms(t, strict, left_out, table);
}

}  // namespace brevantis::valence
