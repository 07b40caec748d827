#pragma once

// The depth-first walk that lays one fragment out as SMILES: a first pass
// finds the ring-closure bonds, a second emits the traversal stack (atoms,
// bonds, ring-closure numbers, branch marks) in output order. Both order an
// atom's neighbours by the same key, so the text depends only on the ranks
// and the molecule. Both walk with explicit stacks, visiting exactly in the
// order a recursive walk would, so a long chain cannot exhaust the call stack.

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "smiles/smiles_errors.hpp"
#include "smiles/write/lowest_free_numbers.hpp"
#include "smiles/write/writer_rows.hpp"

namespace brevantis::smiles::writer {

struct TraversalStackItem {
  enum Kind : uint32_t { Atom = 0, Bond = 1, RingClosure = 2, BranchOpen = 3, BranchClose = 4 };
  uint32_t kind = Atom;
  // RingClosure: the ring-closure number (1..kMaxOpenRings); branch marks: the child's
  // position in the parent's sorted candidate list.
  uint32_t number = 0;
  // Atom: the atom; Bond: the bond.
  uint64_t item = 0;
  // Bond: the atom the bond is written after.
  uint64_t from_atom = 0;

  bool operator==(const TraversalStackItem&) const = default;
};

// At most this many rings may be open at once in a written text; the next
// one fails the write.
inline constexpr size_t kMaxOpenRings = 1024;
// The most items an atom and the tree bond it is entered by give: the atom,
// the bond and a branch's two marks.
inline constexpr size_t kTreeItemsPerAtom = 4;

// Per-atom lists kept flat: entries chained per atom, in append order.
class AtomBondLists {
 public:
  static constexpr uint32_t kEnd = UINT32_MAX;

  void reset(size_t atom_count);
  // An atom's tail is read only while its list is non-empty, so clearing
  // sets the head alone.
  void clear_atom(size_t atom) { head_[atom] = kEnd; }
  void append(size_t atom, uint32_t bond) {
    if (used_ == entries_.size()) grow();
    const uint32_t e = used_++;
    entries_[e] = {bond, kEnd};
    if (head_[atom] == kEnd) {
      head_[atom] = e;
    } else {
      entries_[tail_[atom]].next = e;
    }
    tail_[atom] = e;
  }
  // Walking one atom's list: first entry, next entry (kEnd after the last),
  // and the bond an entry holds.
  uint32_t first(size_t atom) const { return head_[atom]; }
  uint32_t next(uint32_t entry) const { return entries_[entry].next; }
  uint32_t bond(uint32_t entry) const { return entries_[entry].bond; }
  template <class F>
  void for_each(size_t atom, F&& f) const {
    for (uint32_t e = head_[atom]; e != kEnd; e = entries_[e].next) f(entries_[e].bond);
  }
  size_t count(size_t atom) const;
  // Entries over all atoms.
  size_t entry_count() const { return used_; }
  // Drops every entry; call once the lists of all atoms are cleared.
  void clear_storage() { used_ = 0; }

 private:
  struct Entry {
    uint32_t bond;
    uint32_t next;
  };
  void grow();

  std::vector<uint32_t> head_;
  std::vector<uint32_t> tail_;
  // Used as an array: the first `used_` entries are live.
  std::vector<Entry> entries_;
  uint32_t used_ = 0;
};

// The state both passes share; allocated once per write, reset per fragment.
struct TraversalState {
  // 0 white, 1 grey, 2 black.
  std::vector<uint8_t> colors;
  std::vector<int32_t> ranks;
  // 1 for a bond in a ring (biases the walk towards non-ring neighbours).
  std::vector<uint8_t> ring_bonds;
  // Caller bond texts (replacing bond orders in the key) and the bonds taking
  // part; absent unless the caller gives bond texts.
  std::optional<std::span<const std::string>> bond_symbols;
  std::optional<std::span<const uint8_t>> bonds_in_play;
  // The minimal-standard generator of random SMILES; keys are its values.
  uint32_t* random_state = nullptr;

  AtomBondLists atom_ring_closures;
  // Filled by the second pass unless `track_bond_order` is cleared (only the
  // stereo step reads it).
  AtomBondLists atom_traversal_bond_order;
  bool track_bond_order = true;
  // Ring-closure number per bond, 0 for none.
  std::vector<uint32_t> ring_ids;
  // The ring-closure numbers not held by an open ring.
  LowestFreeNumbers ring_numbers{kMaxOpenRings};
  // Frees every ring-closure number.
  void release_cycles();

  // Without `track`, the traversal bond order is neither kept nor cleared.
  // Without `index_ranks` the ranks are left for the caller to set, every
  // one of them.
  void reset(size_t atom_count, size_t bond_count, bool track = true, bool index_ranks = true) {
    reset_ranks(atom_count, index_ranks);
    reset_walk(atom_count, bond_count, track);
  }
  // The two halves of `reset`: the ranks, which a canonical write fills
  // first, and what the walk reads, which it can size once the ranking has
  // given its working memory back.
  void reset_ranks(size_t atom_count, bool index_ranks);
  void reset_walk(size_t atom_count, size_t bond_count, bool track);

  // Scratch of the walks, used as arrays (sizes are capacities).
  struct Candidate {
    int64_t key;
    uint32_t neighbor;
    uint32_t bond;
  };
  std::vector<Candidate> candidates;
  struct Frame {
    uint32_t atom;
    uint32_t begin;
    uint32_t end;
    uint32_t next;
    uint32_t pending_close;
  };
  std::vector<Frame> frames;
  // A frame of the first pass: the atom, the next and end of its candidate
  // list, the atom's position in `entered`, and for a rank-keyed walk how many
  // tree children the atom has so far, the latest at `last` in `entered`.
  struct FirstFrame {
    uint32_t atom;
    uint32_t next;
    uint32_t end;
    uint32_t self;
    uint32_t children;
    uint32_t last;
  };
  std::vector<FirstFrame> first_frames;
  // Per atom, the mark a rank-keyed first pass gave it when entering it: the
  // walk's base plus its position in `entered` plus one. Every mark of an
  // earlier walk is at most `entered_base`, so the marks need no clearing
  // between walks.
  std::vector<uint32_t> entered_at;
  uint32_t entered_base = 0;
  // Makes room for the marks of `atom_count` atoms and returns the base of
  // the walk about to start.
  uint32_t begin_entry_marks(size_t atom_count);
  std::vector<uint32_t> seen_stamp;
  uint32_t stamp = 0;
  std::vector<uint32_t> closed_ids;
  // The items `build_traversal_items` writes; never shortened, so that a
  // walk does not clear the items it is about to write.
  std::vector<TraversalStackItem> items;

  // Left by the first pass when the second can follow its tree instead of
  // keying and sorting every neighbour list again: the atoms in the order
  // the walk entered them, each with the bond and atom it was entered from
  // and its place among that atom's tree children, with `kYoungerSibling`
  // set where a later child of the same atom follows it (both told by rank-keyed
  // walks only, the ones the second pass may follow); and how many ring
  // closures the walk met.
  struct Entered {
    static constexpr uint32_t kYoungerSibling = uint32_t{1} << 31;
    uint32_t atom;
    uint32_t bond;
    uint32_t parent;
    uint32_t child;
    uint32_t place() const { return child & ~kYoungerSibling; }
    bool has_younger_sibling() const { return (child & kYoungerSibling) != 0; }
  };
  bool replay_ready = false;
  size_t replay_start = 0;
  uint32_t replay_atoms = 0;
  uint32_t replay_closures = 0;
  // Where the walk's ring-closure entries start in `atom_ring_closures`,
  // after those of the fragments walked before it.
  size_t replay_first_closure = 0;
  std::vector<Entered> entered;
};

// Longest neighbour list sorted in place; both passes keep adjacency order
// among equal keys up to it.
inline constexpr uint32_t kInsertionSortLimit = 20;

// Sorts the neighbour list `c[begin, end)` by key, as a stable sort would
// up to `kInsertionSortLimit` entries; true when it was longer (and so may
// have reordered equal keys). Inline: both passes sort each branch point.
inline bool sort_candidates(TraversalState::Candidate* c, uint32_t begin,
                            uint32_t end) {
  using Candidate = TraversalState::Candidate;
  if (end - begin == 2) {
    // Most branch points: one comparison, equal keys left in adjacency order.
    if (c[begin].key > c[begin + 1].key) std::swap(c[begin], c[begin + 1]);
    return false;
  }
  if (end - begin > kInsertionSortLimit) {
    std::sort(c + begin, c + end, [](const Candidate& x, const Candidate& y) { return x.key < y.key; });
    return true;
  }
  for (uint32_t i = begin + 1; i < end; ++i) {
    const Candidate item = c[i];
    uint32_t j = i;
    while (j > begin && c[j - 1].key > item.key) {
      c[j] = c[j - 1];
      --j;
    }
    c[j] = item;
  }
  return false;
}

// The next value of the minimal-standard generator, stored back.
uint32_t next_random(uint32_t& state);

// The 32-bit hash of a bond text that stands in for its order in the key.
uint32_t bond_symbol_hash(std::string_view text);

// The first pass. A keyed walk starts from the colours and leaves every
// atom it entered black; a rank-keyed one (keys from ranks, bond orders and ring
// flags alone) takes every atom it reaches as not yet entered and leaves the
// colours as they were.
std::expected<void, SmilesError> find_ring_closures(const WriterRows& rows, size_t start,
                                                    TraversalState& state);

// Runs from the colours as they were before the first pass; appends to `stack`.
std::expected<void, SmilesError> build_traversal_stack(const WriterRows& rows, size_t start,
                                                       TraversalState& state,
                                                       std::vector<TraversalStackItem>& stack);
// The same into the state's own buffer; the items stay valid until the next
// walk with this state.
std::expected<std::span<const TraversalStackItem>, SmilesError> build_traversal_items(const WriterRows& rows,
                                                                                      size_t start,
                                                                                      TraversalState& state);

// Whether the second pass from `start` can follow the tree the first pass
// left (see `follow_tree`).
inline bool tree_followable(const TraversalState& s, size_t start) {
  return s.replay_ready && s.replay_start == start;
}

// After a whole followed walk from `start`, leaves its tree to be followed
// again as the first pass left it, its rings without numbers: a text
// written after the stereo step follows the tree its stack came from.
void rearm_followed_walk(TraversalState& s, size_t start);

namespace follow_detail {
inline constexpr uint8_t kBlack = 2;
SmilesError not_incident(size_t bond, size_t atom);
SmilesError cycles_index(size_t slot);

// The lowest free ring number, taken for a ring that opens here; 0 when
// every number is in use.
inline uint32_t open_ring_number(TraversalState& s) { return s.ring_numbers.take(); }

// Frees the numbers of the rings closed at an atom (`closed_ids`). Released
// only once the atom is done, so a number closed there is not reopened at it.
inline std::expected<void, SmilesError> release_closed_numbers(TraversalState& s) {
  for (uint32_t slot : s.closed_ids) {
    if (slot >= kMaxOpenRings) return std::unexpected(cycles_index(slot));
    s.ring_numbers.release(slot + 1);
  }
  return {};
}

// An atom with ring closures: the atom, then per closure its bond and
// number where the ring closes, its number alone where it opens. A sink
// with `partner` is also told the atom at the other end of each closure.
template <class Sink>
// Inline, so that the sink stays in registers.
inline std::expected<void, SmilesError> follow_closing_atom(const WriterRows& rows,
                                                            TraversalState& s,
                                                            uint32_t atom,
                                                            Sink& sink) {
  sink.atom(atom);
  s.closed_ids.clear();
  for (uint32_t e = s.atom_ring_closures.first(atom); e != AtomBondLists::kEnd;
       e = s.atom_ring_closures.next(e)) {
    const uint32_t b = s.atom_ring_closures.bond(e);
    const model::Bond& bond = rows.bonds[b];
    if (s.track_bond_order) s.atom_traversal_bond_order.append(atom, b);
    if (bond.begin.value != atom && bond.end.value != atom) return std::unexpected(not_incident(b, atom));
    const auto partner = static_cast<uint32_t>(bond.begin.value == atom ? bond.end.value : bond.begin.value);
    if constexpr (requires { sink.partner(atom); }) sink.partner(partner);
    if (const uint32_t id = s.ring_ids[b]; id != 0) {
      sink.bond(b, atom, partner);
      sink.ring(id);
      s.closed_ids.push_back(id - 1);
      continue;
    }
    const uint32_t id = open_ring_number(s);
    if (id == 0) return std::unexpected(SmilesError::TraversalTooManyOpenRings{});
    s.ring_ids[b] = id;
    sink.ring(id);
  }
  return release_closed_numbers(s);
}

// One atom of a followed walk, entered over `e.bond` if `kByBond`: its
// colour if `kPaint`, its traversal bond order if `kTrack`, and its items.
template <bool kTrack, bool kPaint, bool kByBond, class Sink>
inline std::expected<void, SmilesError> follow_atom(const WriterRows& rows,
                                                    TraversalState& s,
                                                    const TraversalState::Entered& e,
                                                    uint8_t* colors, Sink& sink) {
  // Finished once written: nothing reads its colour until the walk ends.
  if constexpr (kPaint) colors[e.atom] = kBlack;
  if constexpr (kTrack) {
    s.atom_traversal_bond_order.clear_atom(e.atom);
    if constexpr (kByBond) s.atom_traversal_bond_order.append(e.atom, e.bond);
  }
  if (s.atom_ring_closures.first(e.atom) != AtomBondLists::kEnd)
    return follow_closing_atom(rows, s, e.atom, sink);
  sink.atom(e.atom);
  return {};
}

template <bool kTrack, bool kPaint, class Sink>
inline std::expected<void, SmilesError> follow_walk(const WriterRows& rows,
                                                    TraversalState& s, Sink& sink) {
  const TraversalState::Entered* const entered = s.entered.data();
  const uint32_t count = s.replay_atoms;
  uint8_t* const colors = s.colors.data();
  if (count == 0) return {};
  if (auto r = follow_atom<kTrack, kPaint, false>(rows, s, entered[0], colors, sink); !r) return r;
  for (uint32_t i = 1; i < count; ++i) {
    const TraversalState::Entered e = entered[i];
    if constexpr (kTrack) s.atom_traversal_bond_order.append(e.parent, e.bond);
    sink.branch_marks(e.place() != 0, e.has_younger_sibling(), e.place());
    sink.bond(e.bond, e.parent, e.atom);
    if (auto r = follow_atom<kTrack, kPaint, true>(rows, s, e, colors, sink); !r) return r;
  }
  return {};
}
}  // namespace follow_detail

// The second pass when `tree_followable`: an atom's candidates in the second
// pass are exactly its tree children of the first (a white neighbour that is
// not a ring-closure partner is reached from it, and the two passes order
// equal keys alike), so the second walk enters the atoms in the order the
// first did and nothing is keyed, sorted or stacked again. An atom entered
// as the k-th of n tree children opens a branch unless it is the last, and
// closes its elder sibling's. Each item goes to `sink` as it is reached, in
// the order of the traversal stack: `atom(atom)`, `bond(bond, from_atom,
// to_atom)`, `ring(number)`, and before each atom but the first its branch
// marks as `branch_marks(close, open, k)`: the close of branch k - 1 if
// `close`, then the open of branch k if `open` (a sink may take the two
// flags without a branch, as neither follows a pattern). The walk blackens
// each atom it writes unless `colours` says the colours are left as the
// first pass left them, for a caller that reads none afterwards.
// Inline, so that a sink that is a local of the caller stays in registers.
enum class FollowColours : uint8_t { Paint, AsFirstPassLeft };
template <FollowColours kColours = FollowColours::Paint, class Sink>
inline std::expected<void, SmilesError> follow_tree(const WriterRows& rows,
                                                    TraversalState& s, Sink& sink) {
  constexpr bool kPaint = kColours == FollowColours::Paint;
  s.replay_ready = false;
  if (s.track_bond_order) return follow_detail::follow_walk<true, kPaint>(rows, s, sink);
  return follow_detail::follow_walk<false, kPaint>(rows, s, sink);
}

}  // namespace brevantis::smiles::writer
