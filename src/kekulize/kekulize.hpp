#pragma once

// Kekulization: replaces the aromatic bonds of a molecule by an alternating
// pattern of single and double bonds and, on request, clears the aromatic
// flags of the atoms and bonds it covered.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "containers/pod_buffer.hpp"
#include "kekulize/kekulize_errors.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::kekulize {

struct KekulizeParams {
  // The most backtracking steps one run of the search may take; 0 allows none.
  uint32_t max_backtracks = 100;
  // After a successful assignment, clear the aromatic flags of the selected
  // atoms and bonds.
  bool mark_atoms_bonds = true;
  // Order the search by canonical atom ranks instead of atom indices.
  bool canonical = true;
};

void debug_fmt(DebugWriter& w, const KekulizeParams& p);

// The query row of a bond as kekulization reads it: its predicate tree and
// whether the query stated it (rather than deriving it from the bond).
struct KekulizeQueryBond {
  const model::query::BondQuery* predicate = nullptr;
  bool explicit_origin = false;
};

// How ring information reaches the core: none, the caller's read only, the
// caller's working record (which the core may fill and reset), or one
// computed during this kekulization.
class RingInfoSource {
 public:
  enum class Kind : uint8_t { None, Borrowed, BorrowedMut, Owned };
  friend constexpr std::string_view enum_name(Kind k) {
    constexpr std::string_view names[] = {"None", "Borrowed", "BorrowedMut", "Owned"};
    return names[static_cast<uint8_t>(k)];
  }

  // Provided rather than implied: the implied one clears the whole record,
  // disengaged ring slot included, on every construction.
  RingInfoSource() noexcept {}

  static RingInfoSource none() { return RingInfoSource(); }
  static RingInfoSource borrowed(const rings::RingInfo& info) {
    RingInfoSource s;
    s.kind_ = Kind::Borrowed;
    s.borrowed_ = &info;
    return s;
  }
  static RingInfoSource borrowed_mut(rings::RingInfo& info) {
    RingInfoSource s;
    s.kind_ = Kind::BorrowedMut;
    s.borrowed_mut_ = &info;
    return s;
  }
  static RingInfoSource owned(rings::RingInfo info) {
    RingInfoSource s;
    s.kind_ = Kind::Owned;
    s.owned_ = std::move(info);
    return s;
  }

  Kind kind() const { return kind_; }
  // The record, or null for None.
  const rings::RingInfo* get() const;
  rings::RingInfo* get_mut() {
    return kind_ == Kind::BorrowedMut ? borrowed_mut_ : kind_ == Kind::Owned ? &*owned_ : nullptr;
  }

 private:
  Kind kind_ = Kind::None;
  const rings::RingInfo* borrowed_ = nullptr;
  rings::RingInfo* borrowed_mut_ = nullptr;
  std::optional<rings::RingInfo> owned_;
};

struct KekulizeOutcome {
  // Aromatic N and P atoms whose single explicit hydrogen became implicit,
  // ascending.
  std::vector<AtomId> hydrogen_adjusted_atoms;
  // Ranking had to compute rings because the supplied ring information was
  // initialised with find type `Other`; the molecule's ring information must
  // end uninitialised.
  bool ring_info_reset = false;
};

struct KekulizedTopology {
  RingInfoSource ring_info;
  model::TopologyBlock topology;
  std::vector<AtomId> hydrogen_adjusted_atoms;
  // Absent only when no atom was selected and the caller supplied none.
  std::optional<valence::ValenceCache> valences;
};

struct KekulizeAttempt {
  struct Unchanged {
    model::TopologyBlock topology;
    std::vector<AtomId> problem_atoms;
  };
  std::variant<KekulizedTopology, Unchanged, KekulizeError> result;
};

// Mutable atom and bond rows of a working topology with its (unchanging)
// adjacency; kekulization edits fields, never rows.
struct KekulizeRows {
  KekulizeRows(std::vector<model::Atom>& atom_rows, std::vector<model::Bond>& bond_rows,
               const model::Adjacency& adjacency_rows, bool of_block = false)
      : atoms(atom_rows), bonds(bond_rows), adjacency(adjacency_rows), from_block(of_block),
        atoms_out(atom_rows.data()) {}
  // Atom rows lent by a valid block, which the run only reads: it clears no
  // aromatic flag, and its caller guarantees that no atom can have a hydrogen
  // made implicit (see `hydrogen_may_move`).
  static KekulizeRows lent_atoms(std::span<const model::Atom> atom_rows, std::vector<model::Bond>& bond_rows,
                                 const model::Adjacency& adjacency_rows) {
    return KekulizeRows(atom_rows, bond_rows, adjacency_rows);
  }

  std::span<const model::Atom> atoms;
  std::vector<model::Bond>& bonds;
  const model::Adjacency& adjacency;
  // Set when the rows are those of a valid block opened for field changes:
  // kekulization never moves a bond's ends, so the adjacency keeps matching
  // the rows and valence work need not check it row by row.
  bool from_block = false;
  // The same rows as `atoms`, for the run's changes; null when they are lent.
  model::Atom* atoms_out = nullptr;

  valence::TopologyRef view() const {
    valence::TopologyRef ref(atoms, bonds, adjacency);
    ref.rows_match = from_block;
    return ref;
  }

 private:
  KekulizeRows(std::span<const model::Atom> atom_rows, std::vector<model::Bond>& bond_rows,
               const model::Adjacency& adjacency_rows)
      : atoms(atom_rows), bonds(bond_rows), adjacency(adjacency_rows), from_block(true) {}
};

// Whether clearing the atom's aromatic flag makes its hydrogen implicit: an
// aromatic uncharged N or P with one explicit hydrogen.
inline bool hydrogen_may_move(const model::Atom& atom) {
  const model::AtomProperties& p = atom.properties;
  return p.is_aromatic && (atom.element == 7 || atom.element == 15) && p.formal_charge == 0 &&
         p.explicit_hydrogens == 1;
}

using QueryBonds = std::optional<std::span<const KekulizeQueryBond>>;

// The core: changes the rows, fills `valences`, and may fill, replace or
// reset the ring source. On failure the rows may be partly changed.
std::expected<KekulizeOutcome, KekulizeError> kekulize_core(KekulizeRows rows, valence::ValenceCache& valences,
                                                            RingInfoSource& ring_info,
                                                            std::span<const uint8_t> atom_selection,
                                                            std::span<const uint8_t> bond_selection,
                                                            const KekulizeParams& params,
                                                            QueryBonds query_bonds);

// A kekulized copy of the selected atoms and bonds; the caller's topology,
// ring information and valences are never changed. Set `valences_current`
// when `valences` was filled for `topology` as it is (a molecule's valid
// cache): the run then reads the implicit counts instead of computing them
// again.
std::expected<KekulizedTopology, KekulizeError> kekulize_selected(
    const model::TopologyBlock& topology, std::span<const uint8_t> atom_selection,
    std::span<const uint8_t> bond_selection, const KekulizeParams& params, QueryBonds query_bonds,
    const rings::RingInfo* ring_info, const valence::ValenceCache* valences, bool valences_current = false);

std::expected<KekulizedTopology, KekulizeError> kekulize(const model::TopologyBlock& topology,
                                                         const KekulizeParams& params,
                                                         QueryBonds query_bonds);

// `storage`, when given, is a block whose lists the copy is written into
// (its rows are overwritten, its capacity kept), so that a caller copying
// one molecule after another allocates no rows once they are large enough;
// `valence_storage` is the same for the valences the copy comes back with.
std::expected<KekulizedTopology, KekulizeError> kekulize_with_ring_info(
    const model::TopologyBlock& topology, const KekulizeParams& params, QueryBonds query_bonds,
    const rings::RingInfo* ring_info, const valence::ValenceCache* valences, bool valences_current = false,
    model::TopologyBlock* storage = nullptr, valence::ValenceCache* valence_storage = nullptr);

// `kekulize_with_ring_info` without query bonds for a caller that reads
// each bond's aromaticity as well: the pass the copy makes over the rows
// writes it into `aromatic_bonds` (one byte per bond, set for a bond flagged
// aromatic or of aromatic order). A topology without an aromatic atom or
// bond has nothing to kekulize: an unchanged copy comes back, with neither
// valences nor rings. With `rings_current` the caller guarantees that
// `ring_info` is the topology's own ring record, perceived for it as it is
// (a molecule's valid cache): the search then trusts its smallest rings as
// it trusts rings it found itself.
std::expected<KekulizedTopology, KekulizeError> kekulize_aromatic_copy(
    const model::TopologyBlock& topology, const KekulizeParams& params, const rings::RingInfo* ring_info,
    const valence::ValenceCache* valences, bool valences_current, model::TopologyBlock* storage,
    valence::ValenceCache* valence_storage, std::vector<uint8_t>& aromatic_bonds, bool rings_current = false);

// What `kekulize_aromatic_bonds` did.
struct AromaticBondsRun {
  enum class Outcome : uint8_t {
    // Nothing to kekulize: the topology is its own form; `bonds` is as it was.
    Unchanged,
    // `bonds` holds the Kekulé bonds, one per bond of the topology.
    Kekulized,
    // Some atom could have its hydrogen made implicit, which changes its row:
    // nothing was run, and the caller takes `kekulize_aromatic_copy`.
    NeedsAtomRows,
  };
  Outcome outcome = Outcome::Unchanged;
  std::optional<valence::ValenceCache> valences;
};

// `kekulize_aromatic_copy` without the copy of the atoms, which a run that
// moves no hydrogen changes only by clearing their aromatic flags: the
// topology's atoms are read where they lie and only its bonds are copied,
// into `bonds` (its lists reused). `kekulized_block` makes the block the
// copy would have been from them. The atoms' flags are cleared as with
// `mark_atoms_bonds`, whatever `params` says.
std::expected<AromaticBondsRun, KekulizeError> kekulize_aromatic_bonds(
    const model::TopologyBlock& topology, const KekulizeParams& params, const rings::RingInfo* ring_info,
    const valence::ValenceCache* valences, bool valences_current, std::vector<model::Bond>& bonds,
    valence::ValenceCache* valence_storage, std::vector<uint8_t>& aromatic_bonds, bool rings_current = false);

// The block `kekulize_aromatic_copy` gives for `topology` from the Kekulé
// `bonds` of its `kekulize_aromatic_bonds` run, written into the lists of
// `storage`.
model::TopologyBlock kekulized_block(const model::TopologyBlock& topology, std::span<const model::Bond> bonds,
                                     model::TopologyBlock storage);

// A kekulized copy, or the unchanged copy with the atoms that could not be
// given a Kekulé form.
KekulizeAttempt kekulize_if_possible(const model::TopologyBlock& topology, const KekulizeParams& params,
                                     QueryBonds query_bonds, const rings::RingInfo* ring_info);

// Kekulizes the caller's working topology; on failure it holds what the
// failed run left.
std::expected<void, KekulizeError> kekulize_in_place(model::TopologyBlock& topology, valence::ValenceCache& valences,
                                                     rings::RingInfo& ring_info, const KekulizeParams& params);

// The fields kekulization and the aromaticity perception after it rewrite,
// as they were before kekulization, for a caller that may have to put them
// back: per bond its order, aromatic flag and direction, per atom its
// explicit hydrogen count and aromatic and no-implicit flags. Each record
// mirrors the run of bytes the row holds those fields in, so that the sweep
// copies it as one word; the fields between them come along unread.
struct RewrittenFields {
  struct Bond {
    model::BondOrder order;
    bool is_aromatic;
    bool is_conjugated;
    model::BondDirection direction;
  };
  struct Atom {
    int8_t formal_charge;
    uint8_t explicit_hydrogens;
    model::ChiralTag chiral_tag;
    bool unknown_stereo;
    bool implicit_hydrogen;
    bool is_aromatic;
    bool no_implicit;
    int8_t radical_electrons;
  };
  // Every entry is written in the step's sweep.
  containers::detail::PodBuffer<Bond> bonds;
  containers::detail::PodBuffer<Atom> atoms;
  // Whether any bond is flagged aromatic.
  bool any_aromatic_bond = false;
};

// The Kekulize step of sanitization: a first attempt in atom order and, when
// that finds no assignment, a second one in canonical order after the
// aromatic flags are restored. `ring_info` is the pipeline's slot. Set
// `valences_current` when `valences` was filled for `topology` as it is (by
// update_property_cache, strict or lenient); the first attempt then reads
// the implicit counts instead of computing them again. With
// `canonical_first` the first attempt takes the canonical order too.
// `kept`, when given, receives the rewritten fields of `topology` as it is
// handed in, read in the sweep the step makes over the rows anyway. With
// `values_small` (and `valences_current`) the caller knows every value of
// `valences` to lie in 0..15, which the step then reads as settled without
// sweeping the table.
std::expected<void, KekulizeError> kekulize_sanitize_step(model::TopologyBlock& topology,
                                                          valence::ValenceCache& valences,
                                                          std::optional<rings::RingInfo>& ring_info,
                                                          QueryBonds query_bonds,
                                                          bool valences_current = false,
                                                          bool canonical_first = false,
                                                          RewrittenFields* kept = nullptr,
                                                          bool values_small = false);

// Whether the first `atom_count` cells of a table filled for the topology as
// it is are all read as they stand (an explicit valence of 0 or more in its
// low byte, an implicit count in [0, 127)): then a molecule without aromatic
// bonds has nothing to compute or check atom by atom. Both rows must hold
// `atom_count` cells.
bool cached_valences_complete(const valence::ValenceCache& valences, size_t atom_count);

// Whether the query fixes the bond's order (an explicit Order or OrderIn test
// anywhere in its tree).
bool query_fixes_bond_order(const KekulizeQueryBond& query);

}  // namespace brevantis::kekulize
