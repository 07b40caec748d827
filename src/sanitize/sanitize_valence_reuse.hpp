#pragma once

// The valences computed at the start of sanitization stay right for an atom
// as long as nothing their computation reads has changed: the atom's
// element, charge, hydrogen and radical counts, its aromatic and
// no-implicit flags, and the order, aromatic flag and ends of each of its
// bonds. Kekulization and aromaticity rewrite ring bonds and usually put
// them back as they were, so the later steps reuse the table atom by atom
// instead of computing every atom again.

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <span>
#include <vector>

#include "containers/pod_buffer.hpp"
#include "model/topology.hpp"
#include "valence/valence_cache.hpp"
#include "valence/valence_table.hpp"

namespace brevantis::sanitize {

// A per-atom or per-bond flag of the records. A typed byte rather than
// `uint8_t`: a store through it cannot alias the rows being read, so the
// compiler keeps their loads out of the loops that set flags.
enum class Flag : uint8_t { Clear = 0, Set = 1 };

constexpr bool is_set(Flag f) { return f != Flag::Clear; }
constexpr Flag flag_if(bool b) { return b ? Flag::Set : Flag::Clear; }

// One flag per atom; a comparison writes every entry, so the row grows
// without filling what comes in.
using FlagRow = containers::detail::PodBuffer<Flag>;

// The atom passes both records below share: one key per atom, written or
// compared, with every atom handed to the caller's visitor on the way.
namespace reuse_detail {

// Writes each atom's key; returns whether the cached values all lie in the
// open 8-bit range (the record keeps them in 8-bit cells), false when the
// cache does not cover the atoms.
template <class Keys, class KeyOf, class AtomVisit>
inline bool record_atoms(const std::vector<model::Atom>& atoms,
                         const valence::ValenceCache& valences, Keys& keys,
                         KeyOf key_of, AtomVisit& on_atom) {
  const size_t n = atoms.size();
  keys.resize(n);
  const std::vector<int32_t>& ev = valences.explicit_valence;
  const std::vector<int32_t>& h = valences.implicit_hydrogens;
  const bool sized = ev.size() == n && h.size() == n;
  bool exact = sized;
  if (sized) {
    // Both values in the open 8-bit range, tested as one unsigned compare.
    auto inside = [](int32_t v) {
      return static_cast<uint32_t>(v) + uint32_t{INT8_MAX} < uint32_t{INT8_MAX - INT8_MIN - 1};
    };
    for (size_t i = 0; i < n; ++i) {
      keys[i] = key_of(atoms[i]);
      exact &= inside(ev[i]);
      exact &= inside(h[i]);
      on_atom(i, atoms[i]);
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      keys[i] = key_of(atoms[i]);
      on_atom(i, atoms[i]);
    }
  }
  return exact;
}

// Whether both values of every atom lie in the open 8-bit range.
inline bool values_inside(const valence::ValenceCache& valences) {
  if (valences.implicit_hydrogens.size() != valences.explicit_valence.size()) return false;
  const auto inside = [](int32_t v) { return v > INT8_MIN && v < INT8_MAX; };
  return std::ranges::all_of(valences.explicit_valence, inside) && std::ranges::all_of(valences.implicit_hydrogens, inside);
}

// Sets out[i] to whether atom i still has its recorded key (all clear when the
// record does not line up); returns whether every atom does.
template <class Keys, class KeyOf, class AtomVisit>
inline bool compare_atoms(const std::vector<model::Atom>& atoms, bool lined_up,
                          const Keys& keys, FlagRow& out,
                          KeyOf key_of, AtomVisit& on_atom) {
  const size_t n = atoms.size();
  out.resize_for_overwrite(n);
  bool all = lined_up;
  if (lined_up) {
    for (size_t i = 0; i < n; ++i) {
      const bool same = key_of(atoms[i]) == keys[i];
      out[i] = flag_if(same);
      all &= same;
      on_atom(i, atoms[i]);
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      out[i] = Flag::Clear;
      on_atom(i, atoms[i]);
    }
  }
  return all;
}

// Clears the flags of atoms whose hydrogen count (the key's byte at
// `shift`) has changed; returns whether every flag is still set.
template <class Keys>
bool recheck_hydrogens(const model::TopologyBlock& topology, const Keys& keys, int shift,
                       FlagRow& flags) {
  const auto& atoms = topology.atoms();
  const size_t n = std::min(flags.size(), atoms.size());
  bool all = true;
  for (size_t i = 0; i < n; ++i) {
    if (is_set(flags[i]) && atoms[i].properties.explicit_hydrogens != static_cast<uint8_t>(keys[i] >> shift)) {
      flags[i] = Flag::Clear;
    }
    all &= is_set(flags[i]);
  }
  return all && flags.size() == atoms.size();
}

}  // namespace reuse_detail

class ValenceInputs {
 public:
  // Records the inputs of `valences`, computed for `topology`; the caller
  // keeps the table itself. Bonds that carry a query are not recorded:
  // nothing is reused for such a molecule.
  void record(const model::TopologyBlock& topology, const valence::ValenceCache& valences) {
    record(topology, valences, [](size_t, const model::Atom&) {}, [](size_t, const model::Bond&) {});
  }
  // `record`, handing every atom and then every bond to the visitors on the
  // way, so that a caller's own pass over them costs no second walk.
  template <class AtomVisit, class BondVisit>
  void record(const model::TopologyBlock& topology, const valence::ValenceCache& valences, AtomVisit&& on_atom,
              BondVisit&& on_bond);

  // Whether every recorded value is exact: none is an 8-bit cell that may
  // have saturated. False when nothing was recorded.
  bool values_exact() const { return usable_ && exact_; }

  // One flag per atom of `topology`: set where the recorded valences still
  // hold. All clear when the atoms or bonds no longer line up with the record.
  // Returns whether every flag is `Flag::Set`.
  bool unchanged_atoms(const model::TopologyBlock& topology, FlagRow& flags) const {
    return unchanged_atoms(
        topology, flags, [](size_t, const model::Atom&) {}, [](size_t, const model::Bond&) {});
  }
  // `unchanged_atoms`, handing every atom and then every bond to the
  // visitors on the way.
  template <class AtomVisit, class BondVisit>
  bool unchanged_atoms(const model::TopologyBlock& topology, FlagRow& flags, AtomVisit&& on_atom,
                       BondVisit&& on_bond) const;

  // Whether the topology has the bonds recorded and each bond's order still
  // falls in the class of `classes` (a value per order code) that its
  // recorded order fell in.
  bool same_bond_classes(const model::TopologyBlock& topology,
                         const std::array<uint8_t, 256>& classes) const {
    const model::Bond* const bonds = topology.bonds().data();
    const size_t m = topology.bond_count();
    if (bonds_.size() != m) return false;
    const uint64_t* const keys = bonds_.data();
    for (size_t j = 0; j < m; ++j) {
      const uint8_t recorded = static_cast<uint8_t>(keys[j] & kOrderMask);
      if (classes[static_cast<uint8_t>(bonds[j].order)] != classes[recorded]) return false;
    }
    return true;
  }

  // Narrows `flags`, found by `unchanged_atoms` for a topology that has since
  // changed only in explicit hydrogen counts, to that topology. Returns
  // whether every flag is still `Flag::Set`.
  bool recheck_hydrogens(const model::TopologyBlock& topology, FlagRow& flags) const;

 private:
  // What an atom's valences read of the atom, packed into one word: charge,
  // hydrogen count, no-implicit flag, radical count, aromatic flag and
  // element. Fields that lie side by side in the record keep their order in
  // the word, so that the compiler reads each pair in one load.
  static constexpr int kHydrogenShift = 8;
  static uint64_t atom_key(const model::Atom& atom) {
    const model::AtomProperties& p = atom.properties;
    return uint64_t{static_cast<uint8_t>(p.formal_charge)} | uint64_t{p.explicit_hydrogens} << kHydrogenShift |
           uint64_t{static_cast<uint8_t>(p.no_implicit)} << 16 |
           uint64_t{static_cast<uint8_t>(p.radical_electrons)} << 24 | uint64_t{p.is_aromatic} << 32 |
           uint64_t{atom.element} << 40;
  }
  // A bond's order and aromatic flag in the low bits, its two atoms above;
  // recorded for molecules whose atom positions fit the field.
  static constexpr int kEndBits = 27, kEndsShift = 9;
  static constexpr uint64_t kOrderBits = (uint64_t{1} << kEndsShift) - 1;
  static constexpr uint64_t kOrderMask = 0xFF;
  static uint64_t bond_key(const model::Bond& bond) {
    return uint64_t{static_cast<uint8_t>(bond.order)} | uint64_t{bond.is_aromatic} << 8 |
           uint64_t{bond.begin.value} << kEndsShift | uint64_t{bond.end.value} << (kEndsShift + kEndBits);
  }

  bool usable_ = false;
  bool exact_ = false;
  std::vector<uint64_t> atoms_;
  std::vector<uint64_t> bonds_;
};

// A narrower record for the usual molecule, one whose aromatic bonds all
// carry the aromatic order and none a query. Kekulization then rewrites the
// order and flag of aromatic bonds only, clears atoms' aromatic flags and
// may take the hydrogen off an aromatic nitrogen or phosphorus; aromaticity
// only marks ring bonds aromatic (giving single and double ones the aromatic
// order) and their atoms. So an atom's inputs are as they were exactly when
// its aromatic flag and hydrogen count are and each of its bonds has its
// aromatic flag back, with the aromatic order where it is set. Other changes
// (radical counts) are the caller's to flag.
class AromaticInputs {
 public:
  // Records the aromatic flags and hydrogen counts, handing every atom and
  // then every bond to the visitors on the way. Returns whether the
  // molecule is one the record serves; when not, nothing of it is to be
  // used.
  template <class AtomVisit, class BondVisit>
  bool record(const model::TopologyBlock& topology, const valence::ValenceCache& valences, AtomVisit&& on_atom,
              BondVisit&& on_bond);

  // Computes the valence table of `topology` into `table`, as
  // valence::update_property_cache gives it, and records the inputs in the
  // same sweeps, handing every atom to `on_atom(index, atom, flagged)` with
  // whether a bond flagged aromatic touches it. Returns whether the
  // molecule is one the record serves (as `record` does), or the error the
  // table's computation finds.
  template <class AtomVisit>
  std::expected<bool, valence::ValenceError> compute_and_record(const model::TopologyBlock& topology, bool strict,
                                                       valence::ValenceCache& table, AtomVisit&& on_atom);

  bool values_exact() const { return exact_; }
  // Whether compute_and_record read every atom off the neutral valence
  // table, so that every value it wrote lies in 0..15; false after
  // `record`, which does not tell. A fact of the table rather than of the
  // record, so comparisons leave it out.
  bool values_small() const { return small_; }
  // Whether compute_and_record saw no bond of the aromatic order or flagged
  // aromatic; false after `record`, which does not tell. Like values_small,
  // left out of comparisons.
  bool no_aromatic_bond() const { return no_aromatic_bond_; }
  // Whether compute_and_record saw only bonds of orders from single to
  // aromatic; false after `record`, which does not tell. Kekulization and
  // aromaticity give bonds no other order, so after them it still holds.
  // Like values_small, left out of comparisons.
  bool orders_single_to_aromatic() const { return single_to_aromatic_; }

  bool operator==(const AromaticInputs& other) const {
    return exact_ == other.exact_ && atoms_ == other.atoms_ && bonds_ == other.bonds_;
  }

  // Whether each bond that was aromatic still has an order in the class of
  // `classes` the aromatic order falls in; no other bond's order can have
  // changed.
  bool same_bond_classes(const model::TopologyBlock& topology,
                         const std::array<uint8_t, 256>& classes) const {
    const model::Bond* const bonds = topology.bonds().data();
    const size_t m = topology.bond_count();
    if (bonds_.size() != m) return false;
    const uint8_t aromatic = classes[static_cast<uint8_t>(model::BondOrder::Aromatic)];
    for (size_t j = 0; j < m; ++j) {
      if (is_set(bonds_[j]) && classes[static_cast<uint8_t>(bonds[j].order)] != aromatic) return false;
    }
    return true;
  }

  // What same_bond_classes answers for the recorded topology once only
  // kekulization has changed it, known without reading the bonds where
  // `classes` puts single and double bonds with aromatic ones:
  // kekulization gives no bond an order other than single, double or
  // aromatic, and the bonds it rewrites are all flagged aromatic.
  bool same_bond_classes_after_kekulization(const model::TopologyBlock& topology,
                                            const std::array<uint8_t, 256>& classes) const {
    const uint8_t aromatic = classes[static_cast<uint8_t>(model::BondOrder::Aromatic)];
    if (classes[static_cast<uint8_t>(model::BondOrder::Single)] == aromatic &&
        classes[static_cast<uint8_t>(model::BondOrder::Double)] == aromatic)
      return bonds_.size() == topology.bond_count();
    return same_bond_classes(topology, classes);
  }

  // As ValenceInputs::unchanged_atoms.
  template <class AtomVisit, class BondVisit>
  bool unchanged_atoms(const model::TopologyBlock& topology, FlagRow& flags, AtomVisit&& on_atom,
                       BondVisit&& on_bond) const;

  // As ValenceInputs::recheck_hydrogens.
  bool recheck_hydrogens(const model::TopologyBlock& topology, FlagRow& flags) const;

  // Sets to -1 both entries of `table` (a table of `topology`'s atoms) for
  // every atom whose hydrogen count is no longer the recorded one and
  // whose entries are set; returns how many it set. Serves a table read
  // while every count was the recorded one.
  size_t forget_rehydrogenated(const model::TopologyBlock& topology, valence::ValenceCache& table) const;

  // Whether the record was made for as many atoms and bonds as `topology`
  // has, so that unchanged_atoms compares them one by one.
  bool lines_up(const model::TopologyBlock& topology) const {
    return atoms_.size() == topology.atom_count() && bonds_.size() == topology.bond_count();
  }
  // The comparisons unchanged_atoms makes, for a caller that makes them in
  // sweeps of its own: an atom whose recorded key is `key`, a bond whose
  // recorded flag is `flag` (a changed bond changes both its atoms). The
  // rows of keys and flags are read through atom_keys() and bond_flags().
  static bool atom_as_recorded(uint16_t key, const model::Atom& atom) { return atom_key(atom) == key; }
  static bool bond_as_recorded(Flag flag, const model::Bond& bond) {
    return bond.is_aromatic == is_set(flag) &&
           (!bond.is_aromatic || bond.order == model::BondOrder::Aromatic);
  }
  const uint16_t* atom_keys() const { return atoms_.data(); }
  const Flag* bond_flags() const { return bonds_.data(); }

 private:
  static constexpr int kHydrogenShift = 8;
  static uint16_t atom_key(const model::Atom& atom) {
    return static_cast<uint16_t>(uint16_t{atom.properties.is_aromatic} |
                                 uint16_t{atom.properties.explicit_hydrogens} << kHydrogenShift);
  }

  bool exact_ = false;
  bool small_ = false;
  bool no_aromatic_bond_ = false;
  bool single_to_aromatic_ = false;
  // Every entry is written before it is read, so the buffers grow without
  // filling what comes in.
  containers::detail::PodBuffer<uint16_t> atoms_;
  containers::detail::PodBuffer<Flag> bonds_;
};

template <class AtomVisit, class BondVisit>
inline void ValenceInputs::record(const model::TopologyBlock& topology,
                                  const valence::ValenceCache& valences, AtomVisit&& on_atom,
                                  BondVisit&& on_bond) {
  const std::vector<model::Bond>& bonds = topology.bonds();
  const size_t n = topology.atom_count();
  const size_t m = bonds.size();
  const bool sized = valences.explicit_valence.size() == n && valences.implicit_hydrogens.size() == n;
  bonds_.resize(m);
  const bool exact = reuse_detail::record_atoms(topology.atoms(), valences, atoms_, atom_key, on_atom);
  // A query decides whether implicit hydrogens count at all; such molecules
  // are rare enough to be computed afresh.
  bool query = false;
  for (size_t j = 0; j < m; ++j) {
    const model::Bond& b = bonds[j];
    bonds_[j] = bond_key(b);
    query |= bool(b.rare().query);
    on_bond(j, b);
  }
  usable_ = sized && !query && n < (size_t{1} << kEndBits);
  exact_ = exact;
}

template <class AtomVisit, class BondVisit>
inline bool ValenceInputs::unchanged_atoms(const model::TopologyBlock& topology,
                                           FlagRow& flags,
                                           AtomVisit&& on_atom,
                                           BondVisit&& on_bond) const {
  const std::vector<model::Bond>& bonds = topology.bonds();
  const size_t n = topology.atom_count();
  const size_t m = bonds.size();
  bool lined_up = usable_ && atoms_.size() == n && bonds_.size() == m;
  bool all = reuse_detail::compare_atoms(topology.atoms(), lined_up, atoms_, flags, atom_key, on_atom);
  for (size_t j = 0; j < m; ++j) {
    const model::Bond& b = bonds[j];
    on_bond(j, b);
    if (!lined_up) continue;
    const uint64_t key = bond_key(b);
    if (key == bonds_[j]) continue;
    // With every bond joining the atoms it joined, the adjacency rows list
    // the same bonds, so an atom's row can be judged by its bonds' records.
    if ((key ^ bonds_[j]) > kOrderBits || b.rare().query) {
      lined_up = false;
      continue;
    }
    flags[b.begin.value] = Flag::Clear;
    flags[b.end.value] = Flag::Clear;
    all = false;
  }
  if (!lined_up) {
    std::fill(flags.begin(), flags.end(), Flag::Clear);
    return n == 0;
  }
  return all;
}

template <class AtomVisit, class BondVisit>
inline bool AromaticInputs::record(const model::TopologyBlock& topology,
                                   const valence::ValenceCache& valences, AtomVisit&& on_atom,
                                   BondVisit&& on_bond) {
  const std::vector<model::Bond>& bonds = topology.bonds();
  const size_t n = topology.atom_count();
  const size_t m = bonds.size();
  const bool sized = valences.explicit_valence.size() == n && valences.implicit_hydrogens.size() == n;
  bonds_.resize(m);
  const bool exact = reuse_detail::record_atoms(topology.atoms(), valences, atoms_, atom_key, on_atom);
  bool flags_match_orders_without_queries = true;
  for (size_t j = 0; j < m; ++j) {
    const model::Bond& b = bonds[j];
    bonds_[j] = flag_if(b.is_aromatic);
    flags_match_orders_without_queries &=
        !b.rare().query && (!b.is_aromatic || b.order == model::BondOrder::Aromatic);
    on_bond(j, b);
  }
  exact_ = exact;
  small_ = false;
  no_aromatic_bond_ = false;
  single_to_aromatic_ = false;
  return sized && flags_match_orders_without_queries;
}

template <class AtomVisit>
inline std::expected<bool, valence::ValenceError> AromaticInputs::compute_and_record(
    const model::TopologyBlock& topology, bool strict, valence::ValenceCache& table, AtomVisit&& on_atom) {
  // The table's sweeps hand every atom and every bond to the visitors below,
  // which write each entry.
  atoms_.resize_for_overwrite(topology.atom_count());
  bonds_.resize_for_overwrite(topology.bond_count());
  // Read through `this` inside the table's loops, the rows' starts were
  // loaded again per entry; spans taken here keep them out of the loops.
  const std::span<uint16_t> keys(atoms_.data(), atoms_.size());
  const std::span<Flag> bond_flags(bonds_.data(), bonds_.size());
  bool flags_match_orders_without_queries = true;
  const valence::TopologyRef view(topology);
  const valence::FaultlessTableCount count = valence::faultless_valence_table_visiting(
      view, strict, true, table.explicit_valence, table.implicit_hydrogens,
      [&](size_t j, const model::Bond& b) {
        bond_flags[j] = flag_if(b.is_aromatic);
        flags_match_orders_without_queries &=
            !b.rare().query && (!b.is_aromatic || b.order == model::BondOrder::Aromatic);
      },
      [&](size_t i, const model::Atom& a, bool flagged) {
        keys[i] = atom_key(a);
        on_atom(i, a, flagged);
      });
  if (auto r = valence::complete_valence_table(view, strict, count.left_out, table); !r)
    return std::unexpected(std::move(r).error());
  // Values read off the neutral valence table are small.
  exact_ = count.all_from_neutral_table || reuse_detail::values_inside(table);
  small_ = count.all_from_neutral_table;
  no_aromatic_bond_ = !count.aromatic_bond;
  single_to_aromatic_ = !count.outside_order;
  return flags_match_orders_without_queries;
}

template <class AtomVisit, class BondVisit>
inline bool AromaticInputs::unchanged_atoms(const model::TopologyBlock& topology,
                                            FlagRow& flags,
                                            AtomVisit&& on_atom,
                                            BondVisit&& on_bond) const {
  const std::vector<model::Bond>& bonds = topology.bonds();
  const size_t n = topology.atom_count();
  const size_t m = bonds.size();
  const bool lined_up = atoms_.size() == n && bonds_.size() == m;
  bool all = reuse_detail::compare_atoms(topology.atoms(), lined_up, atoms_, flags, atom_key, on_atom);
  // Taken here, so that the record's start is not read again per bond.
  const Flag* const recorded = bonds_.data();
  for (size_t j = 0; j < m; ++j) {
    const model::Bond& b = bonds[j];
    on_bond(j, b);
    if (!lined_up || bond_as_recorded(recorded[j], b)) continue;
    flags[b.begin.value] = Flag::Clear;
    flags[b.end.value] = Flag::Clear;
    all = false;
  }
  if (!lined_up) return n == 0;
  return all;
}

// The table of `topology` as far as the record `recorded` (its first
// table) and the flags of the atoms still as recorded give it without the
// full computation, into `out`; returns how many atoms it leaves at -1.
// `exact` tells that every recorded value is exact (values_exact), which
// lets the recorded table be copied whole; `by_bond_sweep` sums the changed
// atoms' rows in one sweep over the bonds rather than row by row. The table
// is the same either way.
size_t known_valences(const model::TopologyBlock& topology, const valence::ValenceCache& recorded,
                      const FlagRow& unchanged, bool exact, valence::ValenceCache& out,
                      bool by_bond_sweep = false);

// unchanged_atoms of `inputs` followed by known_valences by one sweep over
// the bonds, made in that sweep and the one over the atoms that reads the
// table: `unchanged` and `all_unchanged` as the comparison leaves them, the
// table and the count it returns as known_valences gives them. Serves a
// record with few atoms left as they were, as one made without aromatic
// bonds leaves once aromaticity has marked its rings.
size_t compare_and_know_valences(const AromaticInputs& inputs, const model::TopologyBlock& topology,
                                 const valence::ValenceCache& recorded, bool exact, FlagRow& unchanged,
                                 bool& all_unchanged, valence::ValenceCache& out);

// compare_and_know_valences for a record with no atom or bond flagged
// aromatic (compute_and_record of a Kekule form without aromatic flags,
// which found the record serves it), of a topology whose hydrogen counts
// are the recorded ones and whose bonds hold no query, made without
// reading the record: what compare_and_know_valences gives there.
size_t compare_unflagged_and_know_valences(const AromaticInputs& inputs, const model::TopologyBlock& topology,
                                           const valence::ValenceCache& recorded, bool exact,
                                           FlagRow& unchanged, bool& all_unchanged,
                                           valence::ValenceCache& out);

}  // namespace brevantis::sanitize
