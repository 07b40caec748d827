#pragma once

// The records the canonical ranking works on: one `CanonAtom` per atom with
// its invariants and current class, and one `BondHolder` per taking-part bond
// end. Records of all atoms live in flat buffers owned by `CanonGraph`.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "canon/stereo_groups/stereo_group_classes.hpp"
#include "containers/adjacency_entry.hpp"
#include "model/codes.hpp"

namespace brevantis::model {
struct Atom;
}  // namespace brevantis::model

namespace brevantis::rings {
class RingInfo;
}  // namespace brevantis::rings

namespace brevantis::canon {

struct RankInput;

// What a fragment leaves out of an atom it holds, as far as its text shows
// it: the text counts the bonds left out as hydrogens, and writes the atom
// with the valence and the neighbours of the whole molecule. In the order
// compared; atoms holding all of their bonds have only their aromaticity.
struct LeftOut {
  uint32_t bonds = 0;
  bool aromatic = false;
  // The atom's explicit valence in the whole molecule (when a bond is left
  // out): what is left out of it may bracket the atom.
  int32_t explicit_valence = 0;
  // Whether a bond left out goes to a metal, which brackets the atom.
  bool to_metal = false;
  // How many of its bonds the fragment holds lie on a cycle of the molecule
  // and on none of the fragment (`CanonicalRankOptions::ring_bonds_opened`).
  uint32_t ring_bonds_opened = 0;
  friend auto operator<=>(const LeftOut&, const LeftOut&) = default;
};

// Flags of one ranking run, in their stored order.
struct CanonicalRankOptions {
  bool break_ties = false;
  bool include_chirality = false;
  bool include_isotopes = false;
  bool include_atom_maps = false;
  bool include_chiral_presence = false;
  bool include_stereo_groups = false;
  bool use_non_stereo_ranks = false;
  bool special_chirality = false;
  bool ring_code_follows_special_chirality = false;
  // By stereo group given (or empty): nonzero where an "or" or "and"
  // group's members are read by their own configurations, as an absolute
  // group's are, while the group keeps its kind. A text that writes such a
  // group's members as they stand, not in a reading of its own, needs ranks
  // that read them so.
  std::span<const uint8_t> groups_read_as_written;
  // By atom (or empty): of atoms still tied once refinement ends, the one
  // with the greatest value here is split off first, to the highest rank.
  // Ranks of a part of a larger whole break their ties as the whole's do.
  std::span<const uint64_t> tie_preference;
  // By atom (or empty), for a fragment's ranking: how many of its bonds the
  // fragment holds lie on a cycle of the whole molecule and on none of the
  // fragment. A walk that takes ring bonds last tells such bonds apart,
  // which the fragment's own graph does not.
  std::span<const uint32_t> ring_bonds_opened;
};

// A caller-supplied per-atom key, compared component by component.
struct AtomRankKey {
  int32_t primary = 0;
  uint32_t secondary = 0;
  uint64_t tertiary = 0;
  uint64_t quaternary = 0;
  friend auto operator<=>(const AtomRankKey&, const AtomRankKey&) = default;
};

// What the atom comparison looks at; derived from `CanonicalRankOptions`, or
// built directly by callers of the driver.
struct AtomComparisonSettings {
  std::optional<std::span<const AtomRankKey>> external_keys;
  std::optional<std::span<const std::string>> bond_symbols;
  bool isotopes = false;
  bool chirality = false;
  bool ring_stereo_code = false;
  bool atom_maps = false;
  bool non_stereo_ranks = false;
  bool chiral_presence = false;
  bool atom_maps_on_dummies = true;
  std::span<const uint64_t> tie_preference;  // see `CanonicalRankOptions::tie_preference`

  static AtomComparisonSettings from_options(const CanonicalRankOptions& options);
};

enum class ComparisonMode : uint8_t { AtomInvariants, SpecialChirality, SpecialSymmetry };

constexpr std::string_view enum_name(ComparisonMode m) {
  constexpr std::string_view names[] = {"AtomInvariants", "SpecialChirality", "SpecialSymmetry"};
  return names[static_cast<uint8_t>(m)];
}

inline constexpr uint32_t kNoAtom = UINT32_MAX;

// The atoms that set a stereo bond's configuration. Cis/trans: stereo atom
// at begin, other neighbour of begin, stereo atom at end, other neighbour of
// end. Atropisomer: two at begin, two at end.
using ControllingAtoms = std::array<uint32_t, 4>;
inline constexpr ControllingAtoms kNoControllingAtoms{kNoAtom, kNoAtom, kNoAtom, kNoAtom};

// One bond as seen from one of its atoms. Records are sorted and swapped
// often, so they hold only what orders them; what few bonds have (the
// controlling atoms of stereo bonds, caller symbols) the graph keeps by
// bond.
struct BondHolder {
  // Bond type, stereo code and the neighbour's class (its 32-bit index) in
  // one integer that orders as the three fields do one after the other.
  uint64_t order_key = 0;
  uint32_t neighbor = 0;
  uint32_t bond_index = 0;

  // The stereo code, read back from the key.
  model::BondStereo stereo() const {
    return static_cast<model::BondStereo>(static_cast<uint8_t>(order_key >> 32));
  }

  // The neighbour's class as a 64-bit field: a negative class reads as the
  // largest unsigned values.
  uint64_t neighbor_class() const {
    return static_cast<uint64_t>(
        static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(order_key))));
  }
  void set_neighbor_class(int32_t cls) {
    order_key = (order_key & ~uint64_t{0xFFFFFFFF}) | static_cast<uint32_t>(cls);
  }
  // Sets the key from the type and stereo code, with class 0.
  void set_fields(model::BondOrder type, model::BondStereo code) {
    order_key = (uint64_t{model::code(type)} << 40) | (uint64_t{model::code(code)} << 32);
  }
};
static_assert(sizeof(BondHolder) == 16);

// The fields are laid out with no padding, the flags in one byte, and what
// few atoms have (a caller's symbol, an atom map, a stereo group) or what
// few rankings read (how many rings hold an atom) the graph keeps by atom:
// a large molecule's records are most of a ranking's memory.
struct CanonAtom {
  // The fixed invariants of the current comparison settings after the atom
  // map and the degree (`CanonGraph::packed_head`), packed so that comparing
  // the head and then this word orders as comparing the fields one by one;
  // valid while `CanonGraph::packed_invariants` is set.
  uint64_t invariant_key = 0;
  int32_t index = 0;       // start of the atom's class in the order; the rank at the end
  uint32_t degree = 0;     // in-play neighbours; length of its neighbour and bond runs
  uint32_t run_start = 0;  // start of its runs in the shared neighbour and bond buffers
  uint32_t total_hydrogens = 0;
  uint16_t isotope = 0;
  uint8_t atomic_number = 0;
  int8_t formal_charge = 0;
  model::ChiralTag chiral_tag = model::ChiralTag::Unspecified;
  model::StereoGroupKind stereo_group_kind = model::StereoGroupKind::Absolute;
  // Ring neighbour of exocyclic double bonds set relative to each other
  // (two ylidene groups on one ring): how many of them it is cis to (times
  // 4) and trans to, against a substituent at the bond's far end.
  uint8_t ylidene_side = 0;
  // Some ring of the ring information holds the atom, and two or more do
  // (the count itself is read where `CanonGraph::ring_rows_read` says).
  // Valid once the ring counts are in.
  bool in_ring : 1 = false;
  bool in_two_rings : 1 = false;
  bool is_ring_atom : 1 = false;  // in play and in a ring
  bool in_play : 1 = true;
  bool has_ring_stereo_neighbor : 1 = false;
  bool is_ring_stereo_atom : 1 = false;
  bool stereo_holders : 1 = false;  // some bond record of the atom has a stereo code (set with the records)
  // Its "or" or "and" group is read as written (see
  // `CanonicalRankOptions::groups_read_as_written`).
  bool stereo_group_read_as_written : 1 = false;

  // Whether the atom's configuration counts only against its group's other
  // members': true of members of "or" and "and" groups not read as written.
  bool reads_relative_configuration() const {
    return model::is_relative_configuration(stereo_group_kind) && !stereo_group_read_as_written;
  }
  // The kind its group is compared by: a group read as written comes after
  // those of its kind read relatively.
  uint8_t compared_group_kind() const {
    return static_cast<uint8_t>(model::code(stereo_group_kind) * 2 + (stereo_group_read_as_written ? 1 : 0));
  }
};
static_assert(sizeof(CanonAtom) == 32);

// The atom records with the buffers their runs point into.
struct CanonGraph {
  std::vector<CanonAtom> atoms;
  // The rows the records were built from, by atom, for property look-ups.
  const model::Atom* rows = nullptr;
  // The caller's atom symbols by atom, which the atoms taking part carry;
  // empty without them.
  std::span<const std::string> atom_symbols;
  // By atom, its atom map number (0 for none); empty while no atom has one.
  std::vector<uint32_t> atom_maps;
  // By atom, what a fragment ranking leaves out of it; empty while it
  // leaves out none of an atom taking part.
  std::vector<LeftOut> left_out;
  // By atom, the 1-based position of its stereo group (0 for none); empty
  // while no atom is in one.
  std::vector<uint32_t> stereo_groups;
  // By atom, while `stereo_groups` is filled: for a member of an "or" or
  // "and" group, the side of its group's relative configuration it lies on
  // (see `Refiner::assign_relative_configuration_sides`), 0 while the
  // sides are not told apart. Flipping a whole group describes the same
  // molecule, so its members' own parities say nothing; which agree does.
  std::vector<uint8_t> stereo_group_sides;
  std::vector<uint32_t> neighbor_buffer;
  // By neighbour slot (the order of `neighbor_buffer`, which they may
  // outgrow): the bond's type code and its index (see `slot_bond`). The
  // keys-only sorts read the codes; bond records without stereo codes or
  // symbols are built from both when first needed.
  std::vector<uint8_t> slot_codes;
  // Let go by a keys-only run that keeps a class tracker, where every bond
  // takes part: the records built from the slots afterwards carry no stereo
  // code or symbol, so that nothing reads their bond, and an atom's topology
  // row holds its slots' bonds.
  std::vector<uint32_t> slot_bonds;
  // Set while every atom and bond takes part (no masks).
  bool every_bond_in_play = false;
  // Sorted bond records per atom, valid once `holders_ready` is set: a graph
  // with stereo codes or symbols has them from the start, any other is
  // ranked mostly without them (see `ensure_bond_holders`).
  std::vector<BondHolder> holder_buffer;
  bool holders_ready = false;
  // The first sort's words by atom (see `first_word_labels`; the vector may
  // be longer than the atom count), built with the records for the settings
  // whose bits are in `first_words_flags` when every atom's key fits one
  // word; a ranking uses them up.
  std::vector<uint64_t> first_words;
  bool first_words_ready = false;
  uint8_t first_words_flags = 0;
  bool holder_symbols = false;  // the bond records carry caller symbols
  // Those symbols, by bond, while `holder_symbols` is set.
  std::span<const std::string> holder_bond_symbols;
  // By bond, the controlling atoms of the bonds with stereo records; sized
  // with the first such bond, empty while none has them.
  std::vector<ControllingAtoms> controlling;
  // Members of each stereo group by 1-based position minus one, after the
  // last-listed-wins assignment.
  std::vector<std::vector<uint32_t>> stereo_group_members;
  // Ring neighbours of ylidene ends set relative to each other (see
  // `CanonAtom::ylidene_side`): the neighbour, its ring end, and whether it
  // is cis to the far end's substituent. Empty for nearly every molecule.
  struct YlideneSide {
    uint32_t atom;
    uint32_t ring_end;
    bool cis;
  };
  std::vector<YlideneSide> ylidene_sides;
  // By atom, filled by the symmetry pass (empty before it): how many ring
  // atoms a level-by-level walk from the atom reaches at each level, and
  // how often atoms of each level are reached again.
  std::vector<std::vector<int32_t>> neighbor_numbers;
  std::vector<std::vector<int32_t>> revisited_neighbors;
  // Set by the ranking driver for the length of its run (empty otherwise:
  // records are refreshed on every look). An atom with stereo records takes
  // its neighbours' classes again whenever any class changed since its
  // epoch in `refreshed_at` (its order reads ranks beyond its neighbours);
  // any other atom only when marked `stale`, which the driver does when a
  // neighbour's class changes. The driver moves the epoch on whenever a
  // class changes.
  std::span<uint64_t> refreshed_at;
  std::span<uint8_t> stale;
  uint64_t class_epoch = 1;
  // The classes of each stereo group's members, kept in step while a
  // refinement that compares groups by them runs.
  StereoGroupClasses stereo_group_classes;
  // The groups' places (see `stereo_group_epoch_places`) as of the epoch
  // beside them, 0 for none.
  std::vector<uint32_t> stereo_group_places;
  uint64_t stereo_group_places_epoch = 0;
  // Orders of pairs of long groups (see `compare_stereo_groups_this_epoch`)
  // found in the epoch beside them: (first group, second group, order).
  std::vector<std::tuple<uint32_t, uint32_t, int8_t>> stereo_group_pair_orders;
  uint64_t stereo_group_pair_epoch = 0;
  // Set by the ranking driver for the length of one run whose settings let
  // the atoms' fixed invariants be compared through `packed_head` and
  // `invariant_key`.
  bool packed_invariants = false;
  // By atom, the atom map the packed invariants read; empty while they read
  // none, as for nearly every molecule, so that the records need no word
  // for it.
  std::vector<uint32_t> packed_maps;
  // Set with the packed keys when no atom has stereo records, nor (with
  // chirality read) a chiral tag or stereo group: the keys alone then order
  // the atoms while every class is alike.
  bool packed_keys_only = false;
  // The same allowing stereo records: with every class alike no record's
  // configuration flips, so the keys and the records' type and stereo codes
  // order the atoms.
  bool packed_codes_only = false;
  // Set while the records' ring counts are not in: a ranking whose first
  // sort goes by words reads them only for the ring-symmetry pass, after
  // refinement left ties. The input they are filled from (it outlives the
  // ranking), and where counted rings go.
  const RankInput* ring_input = nullptr;
  std::vector<uint32_t> ring_count_buffer;
  // Where the records' ring flags were read from, once they are in: a ring
  // record (whose rows count the rings of each atom) when set, else counts
  // by atom. Both outlive the ranking.
  const rings::RingInfo* ring_rows_read = nullptr;
  const uint32_t* ring_counts_read = nullptr;

  // The caller's symbol of the atom, if it has one.
  const std::string* symbol(uint32_t atom) const {
    return atom_symbols.empty() || !atoms[atom].in_play ? nullptr : &atom_symbols[atom];
  }
  uint32_t atom_map(uint32_t atom) const { return atom_maps.empty() ? 0 : atom_maps[atom]; }
  uint32_t stereo_group(uint32_t atom) const { return stereo_groups.empty() ? 0 : stereo_groups[atom]; }
  uint8_t stereo_group_side(uint32_t atom) const {
    return stereo_group_sides.empty() ? 0 : stereo_group_sides[atom];
  }
  // The first of the packed invariants: the atom map they read above the
  // degree.
  uint64_t packed_head(uint32_t atom) const {
    const uint64_t map = packed_maps.empty() ? 0 : packed_maps[atom];
    return (map << 32) | atoms[atom].degree;
  }

  std::span<const uint32_t> neighbors(uint32_t atom) const {
    const CanonAtom& a = atoms[atom];
    return {neighbor_buffer.data() + a.run_start, a.degree};
  }
  // The bond of a neighbour slot.
  uint32_t slot_bond(uint32_t slot) const {
    return slot_bonds[slot];
  }
  std::span<BondHolder> holders(uint32_t atom) {
    const CanonAtom& a = atoms[atom];
    return {holder_buffer.data() + a.run_start, a.degree};
  }
  std::span<const BondHolder> holders(uint32_t atom) const {
    const CanonAtom& a = atoms[atom];
    return {holder_buffer.data() + a.run_start, a.degree};
  }
};

}  // namespace brevantis::canon
