#include "smiles/write/traversal.hpp"
#include "diagnostics/try.hpp"

#include <algorithm>

#include "smiles/write/writer_helpers.hpp"

namespace brevantis::smiles::writer {
namespace {

constexpr uint8_t kWhite = 0;
constexpr uint8_t kGrey = 1;
constexpr uint8_t kBlack = 2;
constexpr uint32_t kNoClose = UINT32_MAX;
constexpr uint32_t kNoBond = UINT32_MAX;

SmilesError state_index(const char* table, size_t index, size_t count) {
  return SmilesError::TraversalStateIndex{table, index, count};
}

bool in_play(const TraversalState& s, size_t bond) {
  return !s.bonds_in_play || (bond < s.bonds_in_play->size() && (*s.bonds_in_play)[bond] != 0);
}

// The neighbour ranking key, in wrapping 32-bit arithmetic: ring-closure
// partners first (first pass), then non-ring neighbours, then ring
// neighbours over higher bond orders first; each group by rank.
std::expected<int64_t, SmilesError> candidate_key(const WriterRows& rows, TraversalState& s, size_t neighbor,
                                                  size_t bond, bool closure_term) {
  if (s.random_state != nullptr) return static_cast<int64_t>(next_random(*s.random_state));
  if (neighbor >= s.ranks.size()) return std::unexpected(state_index("ranks", neighbor, s.ranks.size()));
  uint32_t key = static_cast<uint32_t>(s.ranks[neighbor]);
  uint32_t g = 0;
  if (s.bond_symbols) {
    auto symbol = bond_symbol_at(*s.bond_symbols, bond);
    if (!symbol) return std::unexpected(std::move(symbol).error());
    g = bond_symbol_hash(**symbol) % 5000u;
  } else {
    g = 32u - code(rows.bonds[bond].order);
  }
  if (closure_term && s.colors[neighbor] == kGrey) {
    key += static_cast<uint32_t>(-825000000) + g * 5000u;
  } else {
    if (bond >= s.ring_bonds.size())
      return std::unexpected(state_index("ringInfo", bond, s.ring_bonds.size()));
    if (s.ring_bonds[bond] != 0) key += g * 25000000u;
  }
  return static_cast<int64_t>(static_cast<int32_t>(key));
}

// The common case: keys from ranks, bond orders and ring flags alone, with
// every table covering the molecule, so that no key can fail.
bool keys_from_ranks_alone(const WriterRows& rows, const TraversalState& s) {
  return s.random_state == nullptr && !s.bond_symbols && !s.bonds_in_play &&
         s.ring_bonds.size() >= rows.bonds.size() && s.ranks.size() >= rows.atoms.size();
}

// The key of a rank-keyed walk (see `keys_from_ranks_alone`), from the walk's tables.
int64_t rank_key(const int32_t* ranks, const model::Bond* bonds,
                 const uint8_t* ring_bonds, bool closure_partner,
                 size_t neighbor, size_t bond) {
  const uint32_t g = 32u - code(bonds[bond].order);
  // Whether a neighbour sits across a ring bond follows no pattern a
  // predictor could learn, so the ring term is taken by a mask rather than
  // by a branch (a plain select of it is compiled to one).
  uint32_t term = (g * 25000000u) & (0u - static_cast<uint32_t>(ring_bonds[bond] != 0));
  if (closure_partner) term = static_cast<uint32_t>(-825000000) + g * 5000u;
  const uint32_t key = static_cast<uint32_t>(ranks[neighbor]) + term;
  return static_cast<int64_t>(static_cast<int32_t>(key));
}

// One walk over a fragment. Its candidates and frames live in the state's
// arrays, sized once per walk: at most one frame per atom and one candidate
// per adjacency entry are live at a time. The traversal stack grows by whole
// atoms, so that each item is written without a capacity check.
class Walk {
 public:
  using Candidate = TraversalState::Candidate;
  using Frame = TraversalState::Frame;

  Walk(const WriterRows& rows, TraversalState& s) : rows_(rows), s_(s), rank_keyed_(keys_from_ranks_alone(rows, s)) {
    const size_t entries = rows.adjacency().entries().size();
    if (s.candidates.size() < entries) s.candidates.resize(entries);
    if (s.frames.size() < rows.atoms.size()) s.frames.resize(rows.atoms.size());
  }

  bool empty() const { return depth_ == 0; }
  Frame& top() { return s_.frames[depth_ - 1]; }
  Candidate& candidate(uint32_t i) { return s_.candidates[i]; }
  void pop() {
    const Frame& f = top();
    s_.colors[f.atom] = kBlack;
    used_ = f.begin;
    --depth_;
  }

  // Keys the white neighbours of `atom` that do not close a ring here,
  // except over `incoming`, and pushes its frame.
  std::expected<void, SmilesError> push(size_t atom, uint32_t incoming,
                                        uint32_t stamp) {
    Candidate* const c = s_.candidates.data();
    const uint32_t begin = used_;
    uint32_t end = begin;
    for (const auto& e : rows_.neighbors(atom)) {
      const size_t b = e.bond.value;
      const size_t n = e.neighbor.value;
      if (b == incoming) continue;
      if (s_.colors[n] != kWhite || s_.seen_stamp[n] == stamp) continue;
      int64_t key = 0;
      if (rank_keyed_) {
        key = rank_key(s_.ranks.data(), rows_.bonds.data(), s_.ring_bonds.data(), false, n, b);
      } else {
        if (!in_play(s_, b)) continue;
        auto k = candidate_key(rows_, s_, n, b, false);
        if (!k) return std::unexpected(std::move(k).error());
        key = *k;
      }
      c[end++] = {key, static_cast<uint32_t>(n), static_cast<uint32_t>(b)};
    }
    long_list_ |= sort_candidates(c, begin, end);
    used_ = end;
    s_.frames[depth_++] = {static_cast<uint32_t>(atom), begin, end, begin, kNoClose};
    return {};
  }

  // Room for `count` more stack items; returns where they go.
  static TraversalStackItem* room(std::vector<TraversalStackItem>& stack, size_t& size, size_t count) {
    if (size + count > stack.size()) stack.resize(std::max(size + count, stack.size() * 2));
    return stack.data() + size;
  }

 private:
  const WriterRows& rows_;
  TraversalState& s_;
  const bool rank_keyed_;
  bool long_list_ = false;
  uint32_t used_ = 0;
  uint32_t depth_ = 0;
};

std::expected<void, SmilesError> atom_index_error(const WriterRows& rows,
                                                  const TraversalState& s,
                                                  size_t atom) {
  if (atom >= rows.atoms.size()) return std::unexpected(state_index("atom", atom, rows.atoms.size()));
  return std::unexpected(state_index("colors", atom, s.colors.size()));
}

std::expected<void, SmilesError> check_atom(const WriterRows& rows,
                                            const TraversalState& s,
                                            size_t atom) {
  if (atom < rows.atoms.size() && atom < s.colors.size())
    return {};
  return atom_index_error(rows, s, atom);
}

// Writes a walk's items into the traversal stack, where room for them was
// made beforehand.
struct ItemSink {
  using Item = TraversalStackItem;
  Item* out;
  void atom(uint32_t a) { *out++ = {Item::Atom, 0, a, 0}; }
  void bond(uint32_t b, uint32_t from, uint32_t) { *out++ = {Item::Bond, 0, b, from}; }
  void ring(uint32_t id) { *out++ = {Item::RingClosure, id, 0, 0}; }
  void branch_marks(bool close, bool open, uint32_t k) {
    if (close) *out++ = {Item::BranchClose, k - 1, 0, 0};
    if (open) *out++ = {Item::BranchOpen, k, 0, 0};
  }
};

std::expected<void, SmilesError> emit_closing_atom(const WriterRows& rows, TraversalState& s, size_t atom,
                                                   uint32_t stamp, std::vector<TraversalStackItem>& stack,
                                                   size_t& size);

// Writes the atom's items (the atom, then its ring-closure bonds and
// numbers) at `stack[size]` on, advancing `size`, and starts its traversal
// bond order. With a non-zero `stamp`, its ring-closure partners are marked
// with it.
std::expected<void, SmilesError> emit_atom(
    const WriterRows& rows, TraversalState& s, size_t atom, uint32_t incoming, uint32_t stamp,
    std::vector<TraversalStackItem>& stack, size_t& size) {
  s.colors[atom] = kGrey;
  if (s.track_bond_order) {
    s.atom_traversal_bond_order.clear_atom(atom);
    if (incoming != kNoBond) s.atom_traversal_bond_order.append(atom, incoming);
  }
  if (s.atom_ring_closures.first(atom) != AtomBondLists::kEnd) {
    return emit_closing_atom(rows, s, atom, stamp, stack, size);
  }
  *Walk::room(stack, size, 1) = {TraversalStackItem::Atom, 0, atom, 0};
  ++size;
  return {};
}

// The same for an atom with ring closures.
std::expected<void, SmilesError> emit_closing_atom(const WriterRows& rows, TraversalState& s, size_t atom,
                                                   uint32_t stamp, std::vector<TraversalStackItem>& stack,
                                                   size_t& size) {
  // Marks each ring-closure partner with the stamp, where there is one.
  struct StampingSink : ItemSink {
    TraversalState& s;
    uint32_t stamp;
    void partner(uint32_t other) {
      if (stamp != 0) s.seen_stamp[other] = stamp;
    }
  };
  // Also room for every atom and tree bond still to come.
  const size_t room = 1 + 2 * s.atom_ring_closures.count(atom) + kTreeItemsPerAtom * rows.atoms.size();
  StampingSink sink{{Walk::room(stack, size, room)}, s, stamp};
  auto r = follow_detail::follow_closing_atom(rows, s, static_cast<uint32_t>(atom), sink);
  size = static_cast<size_t>(sink.out - stack.data());
  return r;
}

std::expected<void, SmilesError> enter_second(Walk& walk, const WriterRows& rows, TraversalState& s,
                                              size_t atom, uint32_t incoming,
                                              std::vector<TraversalStackItem>& stack, size_t& size) {
  if (auto r = check_atom(rows, s, atom); !r) return r;
  const uint32_t stamp = ++s.stamp;
  s.seen_stamp[atom] = stamp;
  if (auto r = emit_atom(rows, s, atom, incoming, stamp, stack, size); !r) return r;
  return walk.push(atom, incoming, stamp);
}

// The followed second pass into the traversal stack. Room for the items of
// every atom, tree bond and ring closure is made up front: each ring-closure
// entry gives at most two items, its bond and number where the ring closes,
// its number alone where it opens.
std::expected<void, SmilesError> replay_second(const WriterRows& rows, TraversalState& s,
                                               std::vector<TraversalStackItem>& stack, size_t& size) {
  const size_t room = size + kTreeItemsPerAtom * rows.atoms.size() + 2 * s.atom_ring_closures.entry_count();
  if (stack.size() < room) stack.resize(std::max(room, stack.size() * 2));
  ItemSink sink{stack.data() + size};
  auto r = follow_tree(rows, s, sink);
  size = static_cast<size_t>(sink.out - stack.data());
  return r;
}

}  // namespace

void AtomBondLists::reset(size_t atom_count) {
  head_.assign(atom_count, kEnd);
  // Read only behind a head, so never cleared, and only ever grown.
  if (tail_.size() < atom_count) tail_.resize(atom_count);
  used_ = 0;
}

size_t AtomBondLists::count(size_t atom) const {
  size_t n = 0;
  for_each(atom, [&](uint32_t) { ++n; });
  return n;
}

void AtomBondLists::grow() { entries_.resize(std::max<size_t>(16, entries_.size() * 2)); }

void TraversalState::release_cycles() { ring_numbers.reset(); }

void rearm_followed_walk(TraversalState& s, size_t start) {
  // The lists hold the walk's ring closures after those of earlier walks,
  // whose bonds, in other fragments, no later walk reads: only the walk's
  // own numbers are cleared, so that a fragment costs its own closures.
  const AtomBondLists& closures = s.atom_ring_closures;
  for (size_t e = s.replay_first_closure; e < closures.entry_count(); ++e)
    s.ring_ids[closures.bond(static_cast<uint32_t>(e))] = 0;
  s.replay_ready = true;
  s.replay_start = start;
}

uint32_t TraversalState::begin_entry_marks(size_t atom_count) {
  // New rows start unmarked; once the marks would run past the largest
  // value, every row is unmarked again.
  if (entered_at.size() < atom_count) entered_at.resize(atom_count, 0);
  if (entered_base > UINT32_MAX - atom_count) {
    std::fill(entered_at.begin(), entered_at.end(), 0u);
    entered_base = 0;
  }
  return entered_base;
}

void TraversalState::reset_ranks(size_t atom_count, bool index_ranks) {
  ranks.resize(atom_count);
  if (index_ranks) {
    for (size_t i = 0; i < atom_count; ++i) ranks[i] = static_cast<int32_t>(i);
  }
}

void TraversalState::reset_walk(size_t atom_count, size_t bond_count, bool track) {
  colors.assign(atom_count, kWhite);
  atom_ring_closures.reset(atom_count);
  if (track) atom_traversal_bond_order.reset(atom_count);
  ring_ids.assign(bond_count, 0);
  release_cycles();
  // The stamps are cleared by the first keyed second pass that needs them.
  stamp = 0;
  replay_ready = false;
  track_bond_order = track;
}

namespace follow_detail {
SmilesError not_incident(size_t bond, size_t atom) {
  return SmilesError::Model{"bond " + std::to_string(bond) + " is not incident to atom " +
                            std::to_string(atom)};
}
SmilesError cycles_index(size_t slot) { return state_index("cyclesAvailable", slot, kMaxOpenRings); }
}  // namespace follow_detail

uint32_t next_random(uint32_t& state) {
  state = static_cast<uint32_t>((static_cast<uint64_t>(state) * 48271u) % 2147483647u);
  return state;
}

uint32_t bond_symbol_hash(std::string_view text) {
  uint32_t h = 0;
  for (char c : text) {
    const auto byte = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    h ^= byte + 0x9e3779b9u + (h << 6) + (h >> 2);
  }
  return h;
}

namespace {

// What a first walk can use of the candidate lists and of the frames. A
// rank-keyed walk lists the neighbours only of atoms with three or more, and
// of the atom it starts from (at most the longest row), and opens a frame only
// for those; any other walk at most every adjacency entry and a frame per atom.
struct WalkRoom {
  size_t entries;
  size_t frames;
};

WalkRoom first_walk_room(const WriterRows& rows, bool rank_keyed) {
  const auto offsets = rows.adjacency().offsets();
  if (!rank_keyed) return {rows.adjacency().entries().size(), rows.atoms.size()};
  WalkRoom room{1, 1};
  size_t longest = 0;
  for (size_t a = 0; a + 1 < offsets.size(); ++a) {
    const auto row = static_cast<size_t>(offsets[a + 1] - offsets[a]);
    longest = std::max(longest, row);
    if (row < 3) continue;
    room.entries += row;
    ++room.frames;
  }
  room.entries += longest;
  return room;
}

// Grows a walk's scratch list to hold `count` entries, and at once to `most`,
// what the walk can use, so that it grows once per walk at most and a large
// molecule's list is no longer than its walk can need; where it now is.
template <class T>
T* grown_to(std::vector<T>& list, size_t count, size_t most) {
  list.resize(std::max(count, most));
  return list.data();
}

// The first pass: a depth-first walk from `start` that keys each atom's
// neighbours (keys of rank-keyed walks computed inline, any other through
// `candidate_key`), takes them in key order and notes the ring closures. The
// tables (none changes size during the walk but the lists and frames, which
// grow as they fill) and the walk's counters are locals of one function: a store to a colour byte may alias anything
// reached through memory, and would have them loaded again after each.
//
// A keyed walk reads the colours, which may rule atoms out, greys each atom
// it enters and blackens it when done. A rank-keyed walk tells its atoms apart by
// their entry marks instead (`TraversalState::entered_at`): a neighbour not
// marked since the walk began is white; one entered no later than the atom
// looking at it is grey, an ancestor (or the atom itself), so their bond
// closes a ring; one entered later is a finished descendant, which noted
// the closure already. So a rank-keyed walk finishes an atom without a store, and
// leaves the colours as they were.
//
// A rank-keyed walk gives a frame only to an atom with two candidates or more:
// a frame would take a lone candidate straight off again, and leave the
// atom with nothing to walk after it. A lone white candidate is entered at
// once. A lone entered candidate closes its ring at once (nothing below an
// atom just entered is entered yet, so it is grey), and an atom without
// candidates, like one after such a closure, is finished at once.
// Most atoms of a molecule are chain atoms of this kind. An atom given a
// frame enters its first candidate at once when that one is white.
template <bool kRankKeyed>
std::expected<void, SmilesError> first_pass(const WriterRows& rows, TraversalState& s, size_t start) {
  using Candidate = TraversalState::Candidate;
  using Frame = TraversalState::FirstFrame;
  const size_t atom_count = rows.atoms.size();
  if (s.entered.size() < atom_count) s.entered.resize(atom_count);
  const size_t row_count = rows.adjacency().offsets().size() - 1;
  // Every mark of an earlier walk is at most `base`.
  uint32_t base = 0;
  if constexpr (kRankKeyed) base = s.begin_entry_marks(std::max(atom_count, row_count));
  uint32_t* const marks = s.entered_at.data();
  // The lists and frames kept from earlier molecules serve as they are;
  // only a walk that outgrows them counts what it can use (a rank-keyed walk
  // lists the neighbours of few atoms and frames fewer, far below one entry
  // per adjacency entry and one frame per atom on a molecule of chains).
  std::optional<WalkRoom> room;
  const auto most = [&] {
    if (!room) room = first_walk_room(rows, kRankKeyed);
    return *room;
  };
  Candidate* c = s.candidates.data();
  size_t candidate_room = s.candidates.size();
  Frame* frames = s.first_frames.data();
  size_t frame_room = s.first_frames.size();
  uint8_t* const colors = s.colors.data();
  TraversalState::Entered* const order = s.entered.data();
  const size_t atom_limit = std::min(atom_count, s.colors.size());
  const model::AdjacencyOffset* const row_offsets = rows.adjacency().offsets().data();
  const model::AdjacencyEntry* const entries = rows.adjacency().entries().data();
  const int32_t* const ranks = s.ranks.data();
  const uint8_t* const ring_bonds = s.ring_bonds.data();
  const model::Bond* const bonds = rows.bonds.data();
  uint32_t used = 0;
  uint32_t depth = 0;
  uint32_t entered = 0;
  // Each closure the walk meets adds one entry at either end; counted from
  // the lists afterwards, so that the walk keeps no counter for it.
  const size_t closure_entries = s.atom_ring_closures.entry_count();
  // Whether the second pass cannot follow this walk's tree: a list longer
  // than the insertion sort takes may have reordered equal keys, and two
  // bonds between the same atoms make the passes' trees differ (the second
  // skips a ring-closure partner that the first entered as a child).
  bool unfollowable = false;

  // Each turn enters `atom`: marks it (greys it in a keyed walk), notes it
  // as entered from `parent` (a rank-keyed walk as its `child`-th tree child;
  // a keyed one, never followed, leaves `child` at 0), keys its
  // neighbours except over `incoming` into its list, sorted, and pushes its
  // frame (a rank-keyed walk pushes none for an atom with at most one
  // candidate); then it walks on to the next white candidate, if any is
  // left. Entering in one place keeps every counter in a register: none has
  // its address taken.
  size_t atom = start;
  uint32_t incoming = kNoBond;
  uint32_t parent = kNoBond;
  uint32_t child = 0;
  for (;;) {
    if (atom >= atom_limit) {
      if constexpr (kRankKeyed) s.entered_base = base + entered;
      return atom_index_error(rows, s, atom);
    }
    uint32_t self = entered++;
    if constexpr (kRankKeyed) {
      marks[atom] = base + entered;
    } else {
      colors[atom] = kGrey;
    }
    order[self] = {static_cast<uint32_t>(atom), incoming, parent, child};
    const uint32_t begin = used;
    uint32_t end = begin;
    // A rank-keyed walk's lone candidate, held here rather than in the list.
    bool lone = false;
    uint32_t lone_neighbor = 0;
    uint32_t lone_bond = 0;
    if (atom < row_count) {
      const model::AdjacencyOffset row_first = row_offsets[atom];
      const model::AdjacencyOffset row_last = row_offsets[atom + 1];
      const model::AdjacencyEntry* const row = entries + row_first;
      const model::AdjacencyEntry* const row_end = entries + row_last;
      // A chain atom's row: the incoming bond and one other, its only
      // candidate, taken without the loop. Rank keys read nothing else. A
      // leaf's row, the incoming bond alone, gives no candidate.
      const uint64_t row_size = row_last - row_first;
      if (kRankKeyed && row_size == 2 && (row[0].bond.value == incoming || row[1].bond.value == incoming)) {
        const model::AdjacencyEntry& other = row[row[0].bond.value == incoming ? 1 : 0];
        lone = true;
        lone_neighbor = static_cast<uint32_t>(other.neighbor.value);
        lone_bond = static_cast<uint32_t>(other.bond.value);
      } else if (!kRankKeyed || row_size != 1 || row[0].bond.value != incoming) {
        if (begin + row_size > candidate_room) {
          c = grown_to(s.candidates, begin + row_size, most().entries);
          candidate_room = s.candidates.size();
        }
        for (const model::AdjacencyEntry* e = row; e != row_end; ++e) {
          const auto b = static_cast<uint32_t>(e->bond.value);
          const auto n = static_cast<uint32_t>(e->neighbor.value);
          if (b == incoming) continue;
          int64_t key = 0;
          if constexpr (kRankKeyed) {
            // Keyed here, once: a row that reaches this loop gives two
            // candidates or more, but for a start atom of degree one. Every
            // entered neighbour of an atom just entered is grey.
            key = rank_key(ranks, bonds, ring_bonds, marks[n] > base, n, b);
          } else {
            if (!in_play(s, b)) continue;
            key = BV_TRY(candidate_key(rows, s, n, b, true));
          }
          c[end++] = {key, n, b};
        }
      }
    }
    bool framed = true;
    if constexpr (kRankKeyed) {
      if (lone || end - begin <= 1) {
        if (!lone && end != begin) {
          lone = true;
          lone_neighbor = c[begin].neighbor;
          lone_bond = c[begin].bond;
        }
        if (lone) {
          if (marks[lone_neighbor] <= base) {
            parent = static_cast<uint32_t>(atom);
            incoming = lone_bond;
            atom = lone_neighbor;
            child = 0;
            continue;
          }
          unfollowable |= lone_neighbor == parent;
          s.atom_ring_closures.append(lone_neighbor, lone_bond);
          s.atom_ring_closures.append(atom, lone_bond);
        }
        // Nothing left to walk from the atom: it is done.
        framed = false;
      }
    }
    if (framed) {
      unfollowable |= sort_candidates(c, begin, end);
      used = end;
      if (depth == frame_room) {
        frames = grown_to(s.first_frames, size_t{depth} + 1, most().frames);
        frame_room = s.first_frames.size();
      }
      if constexpr (kRankKeyed) {
        // A first candidate that is white is entered at once, as the frame
        // loop would take it, without reading the frame back.
        const Candidate first = c[begin];
        if (marks[first.neighbor] <= base) {
          frames[depth++] = {static_cast<uint32_t>(atom), begin + 1, end, self, 1, entered};
          parent = static_cast<uint32_t>(atom);
          incoming = first.bond;
          atom = first.neighbor;
          child = 0;
          continue;
        }
      }
      // A keyed walk's frame leaves the children alone.
      Frame& pushed = frames[depth++];
      pushed.atom = static_cast<uint32_t>(atom);
      pushed.next = begin;
      pushed.end = end;
      pushed.self = self;
      if constexpr (kRankKeyed) pushed.children = 0;
    }

    bool found = false;
    while (depth != 0) {
      Frame& f = frames[depth - 1];
      if (f.next == f.end) {
        if constexpr (!kRankKeyed) colors[f.atom] = kBlack;
        --depth;
        continue;
      }
      const Candidate next = c[f.next++];
      bool white = false;
      bool grey = false;
      if constexpr (kRankKeyed) {
        const uint32_t mark = marks[next.neighbor];
        white = mark <= base;
        // The frame's atom was marked `base + self + 1`.
        grey = !white && mark - base <= f.self + 1;
      } else {
        const uint8_t color = colors[next.neighbor];
        white = color == kWhite;
        grey = color == kGrey;
      }
      if (white) {
        atom = next.neighbor;
        incoming = next.bond;
        parent = f.atom;
        // The atom's latest child has a younger sibling now; only a
        // rank-keyed walk, which the second pass may follow, tells the children apart.
        if constexpr (kRankKeyed) {
          child = f.children++;
          if (child != 0) order[f.last].child |= TraversalState::Entered::kYoungerSibling;
          f.last = entered;
        }
        found = true;
        break;
      }
      if (grey) {
        unfollowable |= next.neighbor == order[f.self].parent;
        s.atom_ring_closures.append(next.neighbor, next.bond);
        s.atom_ring_closures.append(f.atom, next.bond);
      }
    }
    if (!found) break;
  }
  if constexpr (kRankKeyed) s.entered_base = base + entered;
  s.replay_ready = kRankKeyed && !unfollowable;
  s.replay_start = start;
  s.replay_atoms = entered;
  s.replay_closures = static_cast<uint32_t>((s.atom_ring_closures.entry_count() - closure_entries) / 2);
  s.replay_first_closure = closure_entries;
  return {};
}

}  // namespace

std::expected<void, SmilesError> find_ring_closures(const WriterRows& rows, size_t start, TraversalState& s) {
  s.replay_ready = false;
  return keys_from_ranks_alone(rows, s) ? first_pass<true>(rows, s, start) : first_pass<false>(rows, s, start);
}

namespace {

// The second pass, writing from `stack[size]` on; `stack` only grows, so
// `size` ends at the last item written.
std::expected<void, SmilesError> second_pass(const WriterRows& rows, size_t start, TraversalState& s,
                                             std::vector<TraversalStackItem>& stack, size_t& size) {
  if (tree_followable(s, start)) return replay_second(rows, s, stack, size);
  Walk walk(rows, s);
  if (s.stamp == 0) s.seen_stamp.assign(std::max(rows.atoms.size(), s.colors.size()), 0);
  if (auto r = enter_second(walk, rows, s, start, kNoBond, stack, size); !r) return r;
  while (!walk.empty()) {
    TraversalState::Frame& f = walk.top();
    if (f.pending_close != kNoClose) {
      *Walk::room(stack, size, 1) = {TraversalStackItem::BranchClose, f.pending_close, 0, 0};
      ++size;
      f.pending_close = kNoClose;
    }
    if (f.next < f.end) {
      const uint32_t k = f.next - f.begin;
      const bool last = f.next + 1 == f.end;
      const auto c = walk.candidate(f.next++);
      if (s.colors[c.neighbor] != kWhite) continue;
      const uint32_t atom = f.atom;
      if (s.track_bond_order) s.atom_traversal_bond_order.append(atom, c.bond);
      TraversalStackItem* out = Walk::room(stack, size, 2);
      if (!last) {
        *out++ = {TraversalStackItem::BranchOpen, k, 0, 0};
        f.pending_close = k;
      }
      *out++ = {TraversalStackItem::Bond, 0, c.bond, atom};
      size = static_cast<size_t>(out - stack.data());
      if (auto r = enter_second(walk, rows, s, c.neighbor, c.bond, stack, size); !r) return r;
      continue;
    }
    walk.pop();
  }
  return {};
}

}  // namespace

std::expected<void, SmilesError> build_traversal_stack(const WriterRows& rows, size_t start,
                                                       TraversalState& s,
                                                       std::vector<TraversalStackItem>& stack) {
  size_t size = stack.size();
  auto r = second_pass(rows, start, s, stack, size);
  stack.resize(size);
  return r;
}

std::expected<std::span<const TraversalStackItem>, SmilesError> build_traversal_items(const WriterRows& rows,
                                                                                      size_t start,
                                                                                      TraversalState& s) {
  size_t size = 0;
  if (auto r = second_pass(rows, start, s, s.items, size); !r) return std::unexpected(std::move(r).error());
  return std::span<const TraversalStackItem>(s.items.data(), size);
}

}  // namespace brevantis::smiles::writer
