#pragma once

// Approximate CIP ranks of atoms: every atom starts from an integer
// invariant, and ties are split by the ranks of the neighbours, each
// neighbour repeated twice the order of the bond to it, hydrogens lowest.
// The legacy stereo assignment tells the neighbours of a centre apart with
// these ranks.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "containers/pod_buffer.hpp"
#include "model/topology.hpp"
#include "stereo/cip_ranks/cip_errors.hpp"
#include "stereo/cip_ranks/symmetry_rows.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::stereo::cip_ranks {

// Atoms with more neighbours than this are refused before ranking.
inline constexpr size_t kMaxCipNeighbors = 15;

// What the ranking needs of a query's atom rows: per atom, whether the row's
// predicate was derived from the atom record (true) or stated by the query's
// source (false). Only derived rows contribute hydrogen entries.
struct CipQueryAtoms {
  std::span<const bool> carrier_derived;
};

// The packed legacy invariant of one atom: element in bits 20-26, isotope
// offset from the most common isotope in bits 10-19, atom map in bits 0-9.
uint64_t legacy_cip_invariant(const model::Atom& atom);

// The invariant's three fields packed, each already in its range.
constexpr uint64_t legacy_cip_invariant_of_fields(uint8_t element, uint64_t isotope_field,
                                                  uint64_t map_field) {
  return (static_cast<uint64_t>(element % 128) << 20) | (isotope_field << 10) | map_field;
}
// The isotope field of an atom without an isotope, and the map field of
// one without an atom map.
inline constexpr uint64_t kNoIsotopeField = 512;
inline constexpr uint64_t kNoAtomMapField = 0;
// `legacy_cip_invariant` of an atom that has neither isotope nor atom map:
// its element alone decides it. Nearly every atom read is such an atom.
constexpr uint64_t legacy_cip_invariant_without_isotope_or_map(uint8_t element) {
  return legacy_cip_invariant_of_fields(element, kNoIsotopeField, kNoAtomMapField);
}

// Row counts of the valence table, usable implicit hydrogen entries, atom
// map numbers and neighbour counts, in that order.
std::expected<void, CipRankError> validate_cip_inputs(const model::TopologyBlock& topology,
                                                      const valence::ValenceCache& valences);

// Validates, then ranks from the legacy invariants. One dense 0-based rank
// per atom; equal ranks for atoms the graph does not distinguish.
std::expected<std::vector<uint32_t>, CipRankError> rank_atoms_by_cip_invariants(
    const model::TopologyBlock& topology, const valence::ValenceCache& valences,
    std::optional<CipQueryAtoms> query_atoms = std::nullopt);

// Ranks from the given invariants (one per atom, each fitting in a signed
// 32-bit value). Seeded ranking keeps the invariant as the entry's base;
// unseeded ranking uses the atomic number and the first rank. The inputs
// must have passed `validate_cip_inputs`.
std::expected<std::vector<uint32_t>, CipRankError> iterate_cip_ranks(
    const model::TopologyBlock& topology, std::span<const int32_t> implicit_hydrogens,
    std::span<const uint64_t> invariants, bool seeded,
    std::optional<CipQueryAtoms> query_atoms = std::nullopt);
// The same into `ranks`, whose storage is reused; on a failure `ranks` is
// left as it was.
std::expected<void, CipRankError> iterate_cip_ranks_into(const model::TopologyBlock& topology,
                                                         std::span<const int32_t> implicit_hydrogens,
                                                         std::span<const uint64_t> invariants, bool seeded,
                                                         std::optional<CipQueryAtoms> query_atoms,
                                                         std::vector<uint32_t>& ranks);

class PackedCipInputs;

// Gives rows back to the resource that laid them out.
struct GiveBackRows {
  std::pmr::memory_resource* source = nullptr;
  size_t size = 0;
  void operator()(std::byte* bytes) const { source->deallocate(bytes, size, alignof(uint64_t)); }
};

// What ranking reads of a topology, taken once: the invariants, each atom's
// neighbours in adjacency order with the weights of their bonds, and its
// hydrogen count. Held apart from the topology, ranking may run later.
struct CipRankInputs {
  // Inputs whose rows go to the heap.
  CipRankInputs() = default;
  // Inputs whose rows, when small, are laid out in `room`: a run that owns
  // room for its working rows reads the inputs of nearly every molecule,
  // and a molecule of usual size then costs no heap allocation for them.
  // Larger rows go to the heap, so that letting go of them frees them.
  explicit CipRankInputs(std::pmr::memory_resource* room) : room_(room) {}

  // Five bytes a slot: weights are twice a bond order, which a byte holds,
  // and a large molecule has about two and a half slots per atom.
  struct [[gnu::packed]] Slot {
    uint8_t weight = 0;
    uint32_t neighbor = 0;

    // Weight and neighbour as one word, so that slots compare at once.
    uint64_t word() const { return (uint64_t{weight} << 32) | neighbor; }
  };
  static_assert(sizeof(Slot) == 5);

  // The three atom rows in one allocation and the slots in another, laid
  // out by `lay_out` before a reading writes them: the inputs are read for
  // nearly every molecule with stereo. Atom i's slots are slots()[first_slot()[i]] up to
  // slots()[first_slot()[i + 1]]. Invariants that ranking accepts fit a
  // signed 32-bit value, so each takes four bytes.
  std::span<uint32_t> invariants() { return {row<uint32_t>(0), atoms_}; }
  std::span<const uint32_t> invariants() const { return {row<uint32_t>(0), atoms_}; }
  std::span<Slot> slots() { return {slot_row(), slot_count_}; }
  std::span<const Slot> slots() const { return {slot_row(), slot_count_}; }
  std::span<uint32_t> first_slot() { return {row<uint32_t>(first_slot_at()), atoms_ + 1}; }
  std::span<const uint32_t> first_slot() const { return {row<uint32_t>(first_slot_at()), atoms_ + 1}; }
  // An atom's hydrogens number at most its explicit count, a byte, and its
  // implicit one, a signed byte: two bytes hold them.
  std::span<uint16_t> hydrogens() { return {row<uint16_t>(hydrogens_at()), atoms_}; }
  std::span<const uint16_t> hydrogens() const { return {row<uint16_t>(hydrogens_at()), atoms_}; }

  // Rows for `atoms` atoms and `slots` slots. The invariants keep their
  // entries as far as both atom counts reach, so that a reader may write
  // them before the neighbours; every other entry is left to be written.
  void lay_out(size_t atoms, size_t slots);
  // Keeps the first `count` slots, at most those laid out.
  void keep_slots(size_t count) { slot_count_ = std::min(count, slot_room_); }
  // Hands the slot row over to a caller that keeps it (the narrow rows of a
  // large molecule hold their slots in this very form), so that the inputs
  // and the rows kept never hold the slots twice. The inputs are left to be
  // laid out anew. Null, with the inputs unchanged, where the row lies in
  // the owner's room, which stays with the owner.
  std::unique_ptr<std::byte[], GiveBackRows> take_slot_row();

  // What proofs of equal rank over these inputs may still spend (atoms and
  // slots visited), set when the neighbours are read. Many pairs may ask on
  // a large symmetric molecule; once it is spent they claim nothing and the
  // caller ranks instead, which costs no more than a few proofs.
  mutable size_t symmetry_work_left = 0;
  // The later tie screen's row (see `any_tie_before_ranking`), which
  // depends on these inputs alone: worked out as far as a question needs and
  // kept for the next question, since the centres of one molecule ask
  // over the same inputs. One value per atom, valid once `later_pass` (the
  // pass its values follow) is above zero; reading the neighbours clears it.
  mutable containers::detail::PodBuffer<uint32_t> later_values;
  mutable uint32_t later_pass = 0;
  // The atoms that the maps of earlier proofs over these inputs moved,
  // joined into sets (a forest: each atom's parent, itself at a root) of
  // atoms that share a rank: a later pair within one set is proved without
  // a map. Empty until a proof succeeds; reading the neighbours clears it.
  mutable containers::detail::PodBuffer<uint32_t> proved_sets;
  // The proofs' working rows, made by the first proof and left unmapped by
  // each for the next over these inputs.
  mutable SymmetryRows symmetry_rows;

  // Gives back the storage of the rows above that only the questions
  // before ranking read (the screen's and the proofs' working rows), keeping
  // what the proofs found.
  void release_question_rows() const {
    later_values = {};
    later_pass = 0;
    symmetry_rows = {};
  }
  // Gives back every row the questions made, what the proofs found
  // included: for a caller about to rank, after which the ranks answer
  // every question and the ranking's own rows take the room.
  void release_rows_before_ranking() const {
    release_question_rows();
    proved_sets = {};
  }

  size_t atom_count() const { return atoms_; }
  std::span<const Slot> slots_of(size_t atom) const {
    const uint32_t* first = row<uint32_t>(first_slot_at());
    return std::span<const Slot>(slot_row() + first[atom], first[atom + 1] - first[atom]);
  }

 private:
  // Rows up to this many bytes are laid out in the room, when there is one.
  static constexpr size_t kRoomBytes = 4096;

  // The rows' storage, copied with the inputs onto the heap.
  struct Block {
    std::unique_ptr<std::byte[], GiveBackRows> bytes;
    size_t size = 0;
    Block() = default;
    Block(size_t size, std::pmr::memory_resource* source);
    Block(const Block& other);
    Block& operator=(const Block& other);
    Block(Block&&) noexcept = default;
    Block& operator=(Block&&) noexcept = default;
  };
  // Byte offsets of the atom rows, the wider first, so that each stays
  // aligned.
  size_t first_slot_at() const { return atoms_ * sizeof(uint32_t); }
  size_t hydrogens_at() const { return first_slot_at() + (atoms_ + 1) * sizeof(uint32_t); }
  size_t atom_bytes_needed() const { return hydrogens_at() + atoms_ * sizeof(uint16_t); }
  template <class T>
  T* row(size_t offset) const {
    return reinterpret_cast<T*>(atom_block_.bytes.get() + offset);
  }
  Slot* slot_row() const { return reinterpret_cast<Slot*>(slot_block_.bytes.get()); }

  // The owner's room, which stays with the inputs it was given to: a copy
  // lays its rows out on the heap, and inputs assigned anew keep their room.
  struct Room {
    std::pmr::memory_resource* resource = nullptr;
    Room() = default;
    explicit Room(std::pmr::memory_resource* room) : resource(room) {}
    Room(const Room&) noexcept {}
    Room& operator=(const Room&) noexcept { return *this; }
  };

  Block atom_block_;
  Block slot_block_;
  Room room_;
  size_t atoms_ = 0;
  size_t slot_room_ = 0;
  size_t slot_count_ = 0;
};

// Fills `out` for `iterate_cip_ranks`, with its failures: invariants out of
// range first, then atoms with too many neighbours and unrankable bonds.
// The invariants must number one per atom.
std::expected<void, CipRankError> read_cip_rank_inputs(CipRankInputs& out,
                                                       const model::TopologyBlock& topology,
                                                       std::span<const int32_t> implicit_hydrogens,
                                                       std::span<const uint64_t> invariants,
                                                       const std::optional<CipQueryAtoms>& query_atoms);

// The part of `read_cip_rank_inputs` after the invariants: fills the
// neighbour table and hydrogens of `out`, whose invariants are already in
// place and in range (the legacy invariants always are).
std::expected<void, CipRankError> read_cip_neighbour_inputs(CipRankInputs& out,
                                                            const model::TopologyBlock& topology,
                                                            std::span<const int32_t> implicit_hydrogens,
                                                            const std::optional<CipQueryAtoms>& query_atoms);

// The checks of `validate_cip_inputs`, the legacy invariants and
// `read_cip_neighbour_inputs` in one walk, for a topology whose atoms'
// stores are all empty and whose inputs pass every check: true with `out`
// filled as the separate steps fill it. False (with `out` unspecified) for
// any other topology, empty ones included, which the separate steps then
// answer.
bool read_cip_inputs_with_empty_stores(CipRankInputs& out, const model::TopologyBlock& topology,
                                       const valence::ValenceCache& valences,
                                       const std::optional<CipQueryAtoms>& query_atoms);
// The same, writing the inputs also into the narrow rows that a held
// molecule keeps (`PackedCipInputs`) as they are read: `kept` holds them
// where the reading succeeds and the values fit them, else nullopt. They
// are laid out in `kept_room` where it holds them.
bool read_cip_inputs_with_empty_stores(CipRankInputs& out, std::optional<PackedCipInputs>& kept,
                                       const model::TopologyBlock& topology,
                                       const valence::ValenceCache& valences,
                                       const std::optional<CipQueryAtoms>& query_atoms,
                                       std::span<uint8_t> kept_room = {});

// The ranks of inputs that `read_cip_rank_inputs` accepted.
std::vector<uint32_t> rank_cip_inputs(const CipRankInputs& inputs);
// The same into `ranks`, whose storage is reused: a caller that ranks one
// molecule after another keeps one list.
void rank_cip_inputs_into(const CipRankInputs& inputs, std::vector<uint32_t>& ranks);

// Stores each atom's rank as the computed atom property "_CIPRank" (UInt).
std::expected<void, CipRankPropertyError> store_cip_rank_properties(model::TopologyBlock& topology,
                                                                    std::span<const uint32_t> ranks);

// Ranks with `rank_atoms_by_cip_invariants` and stores the ranks.
std::expected<std::vector<uint32_t>, CipRankPropertyError> assign_cip_rank_properties(
    model::TopologyBlock& topology, const valence::ValenceCache& valences,
    std::optional<CipQueryAtoms> query_atoms = std::nullopt);

// A run of equal entries: first and last position in the sorted order.
using TieRun = std::pair<size_t, size_t>;

struct RankedOrder {
  std::vector<TieRun> ties;  // runs of two or more
  size_t distinct = 0;
};

// Dense ranks along `order` (atoms sorted by entry): equal neighbouring
// entries share a rank. Writes `ranks` (indexed by atom).
RankedOrder rank_from_sorted_order(std::span<const std::vector<int32_t>> entries,
                                   std::span<const size_t> order, std::span<uint32_t> ranks);

}  // namespace brevantis::stereo::cip_ranks
