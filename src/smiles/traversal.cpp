/*
 * Turns the atom graph into the linear item stack of a SMILES text by two depth-first walks that
 * keep their own frames instead of recursing. find_ring_closures records each bond that leads back
 * to a grey atom in the closure lists of both its atoms. build_traversal_stack then reads those
 * lists to hand out ring numbers while it emits atoms, bonds, digits and branch items. Both share
 * TraversalState, and the first walk leaves its atoms black, so they must be white again before
 * the second.
 */
#include "smiles/traversal.hpp"

#include <algorithm>

#include "smiles/writer_helpers.hpp"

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

// Without a table every bond takes part; with one, a bond past its end counts as out of play.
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
    // Without symbols g falls as the order code rises: codes 1 and 2 give g 31 and 30 and add
    // 775000000 and 750000000, so the higher code sorts first. Closure terms for the same codes
    // are -824845000 and -824850000, below both.
    if (s.ring_bonds[bond] != 0) key += g * 25000000u;
  }
  // With symbols g can reach 4999 and the product wraps: g = 100 adds 2500000000, which for rank 0
  // reads here as -1794967296.
  return static_cast<int64_t>(static_cast<int32_t>(key));
}

// Short lists keep adjacency order among equal keys.
void sort_candidates(std::vector<TraversalState::Candidate>& c, size_t begin, size_t end) {
  if (end - begin <= 20) {
    for (size_t i = begin + 1; i < end; ++i) {
      const auto item = c[i];
      size_t j = i;
      while (j > begin && c[j - 1].key > item.key) {
        c[j] = c[j - 1];
        --j;
      }
      c[j] = item;
    }
    return;
  }
  std::sort(c.begin() + static_cast<ptrdiff_t>(begin), c.begin() + static_cast<ptrdiff_t>(end),
            [](const auto& a, const auto& b) { return a.key < b.key; });
}

std::expected<void, SmilesError> check_atom(const WriterRows& rows, const TraversalState& s, size_t atom) {
  if (atom >= rows.atoms.size()) return std::unexpected(state_index("atom", atom, rows.atoms.size()));
  if (atom >= s.colors.size()) return std::unexpected(state_index("colors", atom, s.colors.size()));
  return {};
}

// Pushes the atom's candidates as a slice at the tail of the shared `candidates` vector; children
// append behind it, so slices nest as the frames do and are cut off again in reverse order. The
// incoming bond is skipped, or the parent would be taken for a ring closure.
std::expected<void, SmilesError> enter_first(const WriterRows& rows, TraversalState& s, size_t atom,
                                             uint32_t incoming) {
  if (auto r = check_atom(rows, s, atom); !r) return r;
  s.colors[atom] = kGrey;
  const size_t begin = s.candidates.size();
  for (const auto& e : rows.neighbors(atom)) {
    const size_t b = e.bond.value;
    if (b == incoming || !in_play(s, b)) continue;
    auto key = candidate_key(rows, s, e.neighbor.value, b, true);
    if (!key) return std::unexpected(std::move(key).error());
    s.candidates.push_back({*key, static_cast<uint32_t>(e.neighbor.value), static_cast<uint32_t>(b)});
  }
  sort_candidates(s.candidates, begin, s.candidates.size());
  s.frames.push_back({static_cast<uint32_t>(atom), static_cast<uint32_t>(begin),
                      static_cast<uint32_t>(s.candidates.size()), static_cast<uint32_t>(begin), kNoClose});
  return {};
}

std::expected<void, SmilesError> enter_second(const WriterRows& rows, TraversalState& s, size_t atom,
                                              uint32_t incoming, std::vector<TraversalStackItem>& stack) {
  if (atom >= rows.atoms.size()) return std::unexpected(state_index("atom", atom, rows.atoms.size()));
  if (atom >= s.colors.size()) return std::unexpected(state_index("colors", atom, s.colors.size()));
  // A fresh stamp marks this atom and its ring partners for this visit without clearing the array.
  // A partner may still be white, and without the stamp the walk would also follow the closure
  // bond as a chain bond.
  const uint32_t stamp = ++s.stamp;
  s.seen_stamp[atom] = stamp;
  stack.push_back({TraversalStackItem::Atom, 0, atom, 0});
  s.colors[atom] = kGrey;
  s.atom_traversal_bond_order.clear_atom(atom);
  if (incoming != kNoBond) s.atom_traversal_bond_order.append(atom, incoming);

  s.closed_ids.clear();
  // Holds success until something fails. The callback cannot stop the walk, so after a failure its
  // remaining calls return at once.
  std::expected<void, SmilesError> failure;
  s.atom_ring_closures.for_each(atom, [&](uint32_t b) {
    if (!failure) return;
    const model::Bond& bond = rows.bonds[b];
    s.atom_traversal_bond_order.append(atom, b);
    size_t other = 0;
    if (bond.begin.value == atom) {
      other = bond.end.value;
    } else if (bond.end.value == atom) {
      other = bond.begin.value;
    } else {
      failure = std::unexpected(SmilesError::Model{"bond " + std::to_string(b) + " is not incident to atom " +
                                                   std::to_string(atom)});
      return;
    }
    s.seen_stamp[other] = stamp;
    // A nonzero id means the other atom opened this ring, so this end closes it. Only the closing
    // end emits the Bond item, just before its digit.
    if (const uint32_t id = s.ring_ids[b]; id != 0) {
      stack.push_back({TraversalStackItem::Bond, 0, b, atom});
      stack.push_back({TraversalStackItem::RingClosure, id, 0, 0});
      s.closed_ids.push_back(id - 1);
      return;
    }
    // The lowest free number is taken: with slots 0 and 1 in use the search stops at slot 2 and
    // the ring gets id 3. Ids start at 1 so that 0 can mean not opened.
    const auto free = std::find(s.cycles_available.begin(), s.cycles_available.end(), uint8_t{1});
    if (free == s.cycles_available.end()) {
      failure = std::unexpected(SmilesError::TraversalTooManyOpenRings{});
      return;
    }
    *free = 0;
    const auto id = static_cast<uint32_t>(free - s.cycles_available.begin()) + 1;
    s.ring_ids[b] = id;
    s.traversal_ring_closure_bonds[b] = 1;
    stack.push_back({TraversalStackItem::RingClosure, id, 0, 0});
  });
  if (!failure) return failure;
  // Released only now, so a number closed here is not reopened at this atom.
  for (uint32_t slot : s.closed_ids) {
    if (slot >= kMaxOpenRings) return std::unexpected(state_index("cyclesAvailable", slot, kMaxOpenRings));
    s.cycles_available[slot] = 1;
  }

  const size_t begin = s.candidates.size();
  for (const auto& e : rows.neighbors(atom)) {
    const size_t b = e.bond.value;
    const size_t n = e.neighbor.value;
    if (b == incoming || !in_play(s, b)) continue;
    if (s.colors[n] != kWhite || s.seen_stamp[n] == stamp) continue;
    auto key = candidate_key(rows, s, n, b, false);
    if (!key) return std::unexpected(std::move(key).error());
    s.candidates.push_back({*key, static_cast<uint32_t>(n), static_cast<uint32_t>(b)});
  }
  sort_candidates(s.candidates, begin, s.candidates.size());
  s.frames.push_back({static_cast<uint32_t>(atom), static_cast<uint32_t>(begin),
                      static_cast<uint32_t>(s.candidates.size()), static_cast<uint32_t>(begin), kNoClose});
  return {};
}

}  // namespace

void AtomBondLists::reset(size_t atom_count) {
  head_.assign(atom_count, kNone);
  tail_.assign(atom_count, kNone);
  entries_.clear();
}

// The lists of all atoms are threaded through one `entries_` vector by index, so an append moves
// no other entry and each list keeps the order of its appends.
void AtomBondLists::append(size_t atom, uint32_t bond) {
  const auto e = static_cast<uint32_t>(entries_.size());
  entries_.push_back({bond, kNone});
  if (tail_[atom] == kNone) {
    head_[atom] = e;
  } else {
    entries_[tail_[atom]].next = e;
  }
  tail_[atom] = e;
}

size_t AtomBondLists::count(size_t atom) const {
  size_t n = 0;
  for_each(atom, [&](uint32_t) { ++n; });
  return n;
}

// Ranks start as the atom indices. `stamp` restarts together with `seen_stamp`, and since the
// first visit uses 1, no atom looks seen.
void TraversalState::reset(size_t atom_count, size_t bond_count) {
  colors.assign(atom_count, kWhite);
  ranks.resize(atom_count);
  for (size_t i = 0; i < atom_count; ++i) ranks[i] = static_cast<int32_t>(i);
  atom_ring_closures.reset(atom_count);
  atom_traversal_bond_order.reset(atom_count);
  ring_ids.assign(bond_count, 0);
  traversal_ring_closure_bonds.assign(bond_count, 0);
  cycles_available.fill(1);
  seen_stamp.assign(atom_count, 0);
  stamp = 0;
  candidates.clear();
  frames.clear();
}

// A Lehmer generator: state 1 gives 48271, then 182605794. The product needs 64 bits before the
// remainder is taken, and a state of 0 stays 0.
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

std::expected<void, SmilesError> find_ring_closures(const WriterRows& rows, size_t start, TraversalState& s) {
  s.frames.clear();
  if (auto r = enter_first(rows, s, start, kNoBond); !r) return r;
  while (!s.frames.empty()) {
    const size_t top = s.frames.size() - 1;
    if (s.frames[top].next < s.frames[top].end) {
      const auto c = s.candidates[s.frames[top].next++];
      const uint8_t color = s.colors[c.neighbor];
      if (color == kWhite) {
        if (auto r = enter_first(rows, s, c.neighbor, c.bond); !r) return r;
      } else if (color == kGrey) {
        // Listed at both atoms, so the second walk opens the ring at whichever it reaches first
        // and closes it at the other. A black neighbour needs nothing, as it recorded the bond
        // while this atom was grey.
        s.atom_ring_closures.append(c.neighbor, c.bond);
        s.atom_ring_closures.append(s.frames[top].atom, c.bond);
      }
      continue;
    }
    s.colors[s.frames[top].atom] = kBlack;
    s.candidates.resize(s.frames[top].begin);
    s.frames.pop_back();
  }
  return {};
}

std::expected<void, SmilesError> build_traversal_stack(const WriterRows& rows, size_t start,
                                                       TraversalState& s,
                                                       std::vector<TraversalStackItem>& stack) {
  s.frames.clear();
  if (auto r = enter_second(rows, s, start, kNoBond, stack); !r) return r;
  while (!s.frames.empty()) {
    const size_t top = s.frames.size() - 1;
    TraversalState::Frame& f = s.frames[top];
    if (f.pending_close != kNoClose) {
      stack.push_back({TraversalStackItem::BranchClose, f.pending_close, 0, 0});
      f.pending_close = kNoClose;
    }
    if (f.next < f.end) {
      // Every candidate but the last becomes a branch: neighbours x, y, z read open 0, x, close 0,
      // open 1, y, close 1, z.
      const uint32_t k = f.next - f.begin;
      const bool last = f.next + 1 == f.end;
      const auto c = s.candidates[f.next++];
      if (s.colors[c.neighbor] != kWhite) continue;
      const uint32_t atom = f.atom;
      s.atom_traversal_bond_order.append(atom, c.bond);
      if (!last) {
        stack.push_back({TraversalStackItem::BranchOpen, k, 0, 0});
        f.pending_close = k;
      }
      stack.push_back({TraversalStackItem::Bond, 0, c.bond, atom});
      // This call pushes onto `frames` and may move them, so `f` is not used after it and
      // `pending_close` is set before it.
      if (auto r = enter_second(rows, s, c.neighbor, c.bond, stack); !r) return r;
      continue;
    }
    s.colors[f.atom] = kBlack;
    s.candidates.resize(f.begin);
    s.frames.pop_back();
  }
  return {};
}

}  // namespace brevantis::smiles::writer
