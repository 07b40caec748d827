#pragma once

// What the steps of the Kekulé search share: the working flags and rows of
// one search, the small bond and adjacency readers, and the steps each file
// of the search provides.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "containers/pod_buffer.hpp"
#include "kekulize/candidate_rows.hpp"
#include "kekulize/kekulize_search.hpp"

namespace brevantis::kekulize::detail {

// Systems up to this many atoms look for the next atom to visit by scanning.
constexpr size_t kScannedSystem = 32;

using model::BondDirection;
using model::BondOrder;

inline bool is_aromatic_bond(const model::Bond& b) { return b.is_aromatic || b.order == BondOrder::Aromatic; }

inline bool is_wedged(const model::Bond& b) {
  return b.direction == BondDirection::BeginWedge || b.direction == BondDirection::BeginDash;
}

inline std::optional<size_t> bond_between(const KekulizeRows& rows, size_t a, size_t b) {
  for (const auto& e : rows.adjacency.neighbors(a)) {
    if (e.neighbor.value == b) return e.bond.value;
  }
  return std::nullopt;
}

inline void set_double(model::Bond& b) {
  b.order = BondOrder::Double;
  if (b.direction != BondDirection::None) b.direction = BondDirection::None;
}

// Whether the search orders atoms by their index.
inline bool by_index(const KekuleSearch& s) { return s.ranks.empty() && s.deferred_ranks == nullptr; }

// The ranks the search orders atoms by (empty: by index), made now where
// they were deferred.
inline std::expected<std::span<const uint32_t>, KekulizeError> search_ranks(const KekuleSearch& s) {
  if (s.deferred_ranks != nullptr) return s.deferred_ranks->get();
  return s.ranks;
}

inline bool has_aromatic_bond(const KekulizeRows& rows, size_t atom) {
  for (const auto& e : rows.adjacency.neighbors(atom)) {
    if (is_aromatic_bond(rows.bonds[e.bond.value])) return true;
  }
  return false;
}

// A non-dummy atom that is neither aromatic nor on an aromatic bond needs no
// work in a fused system. Read live: a run may turn an aromatic-order bond to
// a dummy atom into a single or double one.
inline bool needs_no_kekule_work(const KekuleSearch& s, size_t atom) {
  return !is_set(s.dummy[atom]) && !s.rows.atoms[atom].properties.is_aromatic &&
         !has_aromatic_bond(s.rows, atom);
}

// The bits of an atom in one matching run.
enum class RunBits : uint8_t {
  None = 0,
  InSystem = 1,
  Done = 2,
  OnStack = 4,
  WedgeEnd = 8,
  HasOptions = 16,
  Candidate = 32,
};
constexpr RunBits operator|(RunBits a, RunBits b) {
  return static_cast<RunBits>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr RunBits operator&(RunBits a, RunBits b) {
  return static_cast<RunBits>(static_cast<uint8_t>(a) & static_cast<uint8_t>(b));
}
constexpr RunBits operator~(RunBits a) {
  return static_cast<RunBits>(static_cast<uint8_t>(~static_cast<uint8_t>(a)));
}
constexpr RunBits& operator|=(RunBits& a, RunBits b) { return a = a | b; }
constexpr RunBits& operator&=(RunBits& a, RunBits b) { return a = a & b; }
constexpr bool has(RunBits bits, RunBits mask) { return (bits & mask) != RunBits::None; }

// An empty link in the scratch's chains.
constexpr size_t kNoEntry = SIZE_MAX;

// Appends to the back, takes from the front and, when the search steps
// back, puts atoms in front again; the live entries are items[head..).
struct AtomQueue {
  std::vector<size_t> items;
  size_t head = 0;

  bool empty() const { return head == items.size(); }
  void clear() {
    items.clear();
    head = 0;
  }
  size_t pop_front() {
    const size_t atom = items[head++];
    if (head == items.size()) clear();
    return atom;
  }
  void push_back(size_t atom) { items.push_back(atom); }
  // The atoms of `front`, in that order, ahead of the live entries.
  void prepend(std::span<const size_t> front) {
    if (front.size() <= head) {
      head -= front.size();
      std::copy(front.begin(), front.end(), items.begin() + static_cast<std::ptrdiff_t>(head));
    } else {
      items.insert(items.begin() + static_cast<std::ptrdiff_t>(head), front.begin(), front.end());
    }
  }
};

// One fused system as the search takes it: its atoms and, for a system of
// one ring whose atoms it holds each once, that ring's bonds (bond i joins
// atoms i and i + 1, the last closing the ring), the atoms then in ring
// order. The rows lie in the scratch or in the ring record.
struct RingSystem {
  rings::RingRow atoms;
  rings::RingRow ring_bonds;
  // Known to hold an aromatic atom.
  bool aromatic = false;
};

// Per-atom and per-bond working flags shared by every step of one search.
// Each step sets and clears only the entries of its own fused system, so a
// molecule with many small ring systems costs time in proportion to its size;
// every flag is clear again between searches, so the buffers serve the next
// molecule as they are.
struct SearchScratch {
  void size_for(size_t n, size_t m) {
    if (n <= sized_atoms && m <= sized_bonds) return;
    sized_atoms = std::max(n, sized_atoms);
    sized_bonds = std::max(m, sized_bonds);
    for (auto* flags : {&in_system, &processed, &marked, &working})
      if (flags->size() < n) flags->resize(n, Flag::Clear);
    if (state.size() < n) state.resize(n, RunBits::None);
    if (option_begin.size() < n) option_begin.resize(n, 0);
    if (option_end.size() < n) option_end.resize(n, 0);
    if (added.size() < m) added.resize(m, Flag::Clear);
    if (added_in_run.size() < m) added_in_run.resize(m, Flag::Clear);
    if (bond_head.size() < m) bond_head.resize(m, kNoEntry);
    if (bond_owner.size() < m) bond_owner.resize(m, 0);
    if (candidate_bonds.size() < 2 * m) candidate_bonds.resize(2 * m);
  }

  // The atom and bond counts the per-atom and per-bond rows below hold.
  size_t sized_atoms = 0;
  size_t sized_bonds = 0;
  std::vector<Flag> in_system;
  std::vector<RunBits> state;
  std::vector<Flag> processed;
  std::vector<Flag> marked;   // candidate flags of the current system
  std::vector<Flag> working;  // a run's own copy of the candidate flags
  std::vector<Flag> added;
  std::vector<Flag> added_in_run;

  // Rings taken for the search, in compressed rows.
  std::vector<rings::RingIndex> ring_atoms;
  std::vector<rings::RingIndex> ring_bonds;
  containers::detail::PodBuffer<size_t> ring_start;
  // The ring atoms and bonds the systems are read from: the rows above, or
  // the ring record's own tables where those serve as they are.
  rings::RingRow ring_atom_view;
  rings::RingRow ring_bond_view;
  std::vector<size_t> front_rings;  // rings holding a wedge's begin atom, in the order met
  std::vector<size_t> back_rings;

  // Fused systems: rings holding each bond, rings sharing a bond with each
  // ring, the depth-first walk over them, and the systems' atoms.
  std::vector<size_t> bond_head;
  // The first ring met with each bond in one grouping of `systems_without_dummies_or_wedges`,
  // as `owner_base` plus its index; entries below the base are from earlier
  // groupings, so the row is never cleared. The base moves past every
  // ring index a grouping used.
  std::vector<size_t> bond_owner;
  size_t owner_base = 1;
  std::vector<size_t> bond_ring_next;
  std::vector<size_t> bond_ring_list;
  std::vector<size_t> neighbor_start;
  std::vector<size_t> neighbor_list;
  std::vector<uint8_t> ring_seen;
  std::vector<std::pair<size_t, size_t>> walk;
  std::vector<size_t> ring_order;
  // Per system read from the ring decomposition: its component, and the
  // lowest ring of the record it holds (none yet known for a fused one).
  std::vector<size_t> system_component;
  std::vector<size_t> system_first_ring;
  std::vector<RingSystem> systems_in_order;
  // The atoms of the systems that are not rows of the ring record.
  std::vector<rings::RingIndex> system_atoms;
  // The systems the search takes, in order.
  containers::detail::PodBuffer<RingSystem> systems;
  std::vector<uint8_t> flagged;
  // Union-find over collected rings (each root its component's lowest ring),
  // each component's rings chained from its root, and which rings hold an
  // aromatic atom.
  containers::detail::PodBuffer<size_t> ring_root;
  containers::detail::PodBuffer<size_t> ring_next;
  containers::detail::PodBuffer<size_t> ring_tail;
  containers::detail::PodBuffer<uint8_t> ring_aromatic;
  // The search's per-atom aromatic flags where they stay valid for the whole
  // search (no dummy atoms), else null and read from the rows.
  const uint8_t* aromatic = nullptr;
  // What the candidate marking reads, taken when the search starts, and
  // the cache slots it reads where the cache's own end before the atoms.
  std::optional<CandidateRows> candidate_rows;
  std::vector<int32_t> padded_slots;

  // One system's marks.
  // The first `candidate_count` entries: the aromatic candidate bonds met
  // from the system's atoms (twice where both ends are in it), as the rows
  // themselves so that setting them single needs no index arithmetic.
  std::vector<model::Bond*> candidate_bonds;
  size_t candidate_count = 0;
  // Some atom of the system has a bond of an order without a weight of its
  // own (ignored, dative or rejected orders): such a bond may be no edge
  // of the graph the rings were found in.
  bool odd_bonds = false;
  std::vector<size_t> questions;
  std::vector<size_t> marked_done;
  std::vector<size_t> switched_off;

  // One matching run.
  std::vector<size_t> done;
  std::vector<size_t> added_bonds;
  std::vector<size_t> marked_system;
  std::vector<size_t> run_bonds;
  std::vector<size_t> visit_order;
  AtomQueue queue;
  // The options an atom still has when it is visited again, as a range of
  // `option_pool`, valid while the atom's has-options bit is set.
  std::vector<size_t> option_begin;
  std::vector<size_t> option_end;
  std::vector<size_t> option_pool;
  std::vector<size_t> anchors;
  // Rows grown to the largest degree met; a visit uses their front.
  std::vector<std::pair<size_t, size_t>> neighbors;  // (atom, bond)
  std::vector<size_t> options;
  std::vector<size_t> option_bonds;
};

// The search's steps, in the order they run.

// Rings that hold no aromatic atom belonging to that ring alone.
void flag_rings(const KekuleSearch& s, std::vector<uint8_t>& flagged);
std::expected<void, KekulizeError> collect_rings(const KekuleSearch& s, SearchScratch& scratch);
void fused_systems(SearchScratch& sc, size_t bond_count);
std::expected<void, KekulizeError> systems_without_dummies_or_wedges(const KekuleSearch& s,
                                                                     SearchScratch& sc);
// The systems that `systems_without_dummies_or_wedges` finds, in its order,
// read from the ring decomposition behind rings consistent with these rows
// (found during this kekulization, or the rows' own smallest rings,
// symmetrized or not). False, with no system taken, where the record holds no such
// decomposition or does not fit it.
bool systems_from_components(const KekuleSearch& s, SearchScratch& sc);
std::expected<void, KekulizeError> mark_candidates(const KekuleSearch& s, rings::RingRow system,
                                                   SearchScratch& scratch, bool may_have_dummies);
std::expected<bool, KekulizeError> single_ring_form(const KekuleSearch& s, SearchScratch& sc,
                                                    const RingSystem& system);
bool forced_pairing(const KekuleSearch& s, const SearchScratch& sc, rings::RingRow system);
// Empty `ranks`: atoms are ranked by their index.
bool run_without_backtracking(KekulizeRows rows, rings::RingRow system, SearchScratch& sc,
                              std::span<const uint32_t> ranks);
std::expected<bool, KekulizeError> run_worker(KekulizeRows rows, rings::RingRow system,
                                              std::span<Flag> candidates, std::vector<size_t>& added,
                                              std::vector<size_t>& done, std::span<const uint32_t> ranks,
                                              uint32_t max_backtracks, SearchScratch& s, uint32_t& backtracks,
                                              bool may_have_wedges);

}  // namespace brevantis::kekulize::detail
