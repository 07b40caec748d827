#include <algorithm>

#include "kekulize/search_scratch.hpp"

namespace brevantis::kekulize::detail {

using model::BondDirection;
using model::BondOrder;

// A system of one ring whose atoms are joined by aromatic ring bonds and by
// no other bond among them has a Kekule form the matching run finds without
// running it:
// - with every atom a candidate and an even count, the two fronts of the
//   run's breadth-first walk from its first atom pair the atoms in one
//   alternation, the one holding the bond from the first atom to its
//   neighbour ranked first;
// - otherwise the candidates form arcs between non-candidates, and with
//   every arc even each arc has one pairing, from either end. Only the first
//   atom can hold two options, so the run steps back at most once and ends
//   with that pairing; a bond it tries and takes back would lose its
//   direction, so ring bonds with one are left to the run.
// Sets the form and returns true, or returns false with nothing changed.
// Without wedged bonds and dummy atoms only. Only the ring of candidates
// asks for ranks.
namespace {

// The ring's atoms and bonds as the form reads them: bond i joins atoms i
// and i + 1, the last closing the ring.
struct RingView {
  const rings::RingIndex* atoms;
  const rings::RingIndex* bonds;
  size_t size;

  size_t after(size_t from, size_t steps) const {
    return from + steps < size ? from + steps : from + steps - size;
  }
};

// Whether every arc of candidates between two non-candidates is even, read
// from the non-candidate `break_at`.
bool arcs_even(const RingView& ring, const std::vector<Flag>& marked, size_t break_at) {
  size_t run = 0;
  for (size_t t = 1; t <= ring.size; ++t) {
    if (is_set(marked[ring.atoms[ring.after(break_at, t)]])) {
      ++run;
    } else {
      if (run % 2 != 0) return false;
      run = 0;
    }
  }
  return true;
}

// Whether no bond joins two ring atoms other than the ring's own. Each ring
// bond joins its two atoms, so every atom's row holds both ring neighbours;
// only a third neighbour can be a chord. Consistent rings are relevant
// cycles of the graph without the odd orders, and a chord would
// split such a ring into two shorter ones: where no atom of the ring has an
// odd bond, it has none. Otherwise small rings look it up among their atoms,
// large ones mark them.
bool chordless(const KekuleSearch& s, SearchScratch& sc, const RingView& ring) {
  if (s.rings_consistent && !sc.odd_bonds) return true;
  const model::Adjacency& adjacency = s.rows.adjacency;
  const size_t k = ring.size;
  if (k <= 16) {
    size_t previous = ring.atoms[k - 1];
    for (size_t i = 0; i < k; ++i) {
      const size_t atom = ring.atoms[i];
      const auto row = adjacency.neighbors(atom);
      if (row.size() > 2) {
        const size_t next = ring.atoms[i + 1 == k ? 0 : i + 1];
        for (const auto& e : row) {
          const size_t nb = e.neighbor.value;
          if (nb == previous || nb == next) continue;
          if (std::find(ring.atoms, ring.atoms + k, nb) != ring.atoms + k) return false;
        }
      }
      previous = atom;
    }
    return true;
  }
  std::vector<Flag>& in_system = sc.in_system;
  for (size_t i = 0; i < k; ++i) in_system[ring.atoms[i]] = Flag::Set;
  bool none = true;
  for (size_t i = 0; i < k; ++i) {
    size_t inside = 0;
    for (const auto& e : adjacency.neighbors(ring.atoms[i])) inside += is_set(in_system[e.neighbor.value]);
    none = none && inside == 2;
  }
  for (size_t i = 0; i < k; ++i) in_system[ring.atoms[i]] = Flag::Clear;
  return none;
}

// Each arc of candidates pairs from its start.
void pair_arcs(const KekuleSearch& s, const RingView& ring, const std::vector<Flag>& marked,
               size_t break_at) {
  bool open = false;
  for (size_t t = 1; t < ring.size; ++t) {
    const size_t i = ring.after(break_at, t);
    if (!is_set(marked[ring.atoms[i]])) {
      open = false;
    } else if (open) {
      open = false;
    } else {
      set_double(s.rows.bonds[ring.bonds[i]]);
      open = true;
    }
  }
}

// A ring of candidates alternates from its first atom in rank order, taking
// the bond to its neighbour ranked first.
void alternate_from_first(const KekuleSearch& s, const RingView& ring, std::span<const uint32_t> rank_row) {
  const size_t k = ring.size;
  const rings::RingIndex* const atoms = ring.atoms;
  const uint32_t* const ranks = rank_row.empty() ? nullptr : rank_row.data();
  const auto before = [ranks](size_t a, size_t b) {
    const uint64_t ra = ranks == nullptr ? a : ranks[a];
    const uint64_t rb = ranks == nullptr ? b : ranks[b];
    return ra != rb ? ra < rb : a < b;
  };
  size_t first = 0;
  if (ranks == nullptr) {
    // Ranked by index: the lowest atom, the atoms being distinct.
    size_t lowest = atoms[0];
    for (size_t i = 1; i < k; ++i) {
      if (atoms[i] < lowest) {
        lowest = atoms[i];
        first = i;
      }
    }
  } else {
    for (size_t i = 1; i < k; ++i) {
      if (before(atoms[i], atoms[first])) first = i;
    }
  }
  const size_t previous = first == 0 ? k - 1 : first - 1;
  const size_t next = first + 1 == k ? 0 : first + 1;
  size_t at = before(atoms[next], atoms[previous]) ? first : previous;
  for (size_t t = 0; t < k / 2; ++t) {
    set_double(s.rows.bonds[ring.bonds[at]]);
    at = ring.after(at, 2);
  }
}

}  // namespace

std::expected<bool, KekulizeError> single_ring_form(const KekuleSearch& s, SearchScratch& sc,
                                                    const RingSystem& system) {
  const size_t k = system.atoms.size();
  if (system.ring_bonds.size() != k) return false;
  const RingView ring{system.atoms.data(), system.ring_bonds.data(), k};
  const std::vector<Flag>& marked = sc.marked;
  size_t candidates = 0;
  // Direction codes ORed: None is 0.
  uint8_t directions = 0;
  for (size_t i = 0; i < k; ++i) {
    const model::Bond& b = s.rows.bonds[ring.bonds[i]];
    if (!b.is_aromatic) return false;
    directions |= static_cast<uint8_t>(b.direction);
    candidates += is_set(marked[ring.atoms[i]]);
  }
  if (candidates == 0 || (candidates < k && directions != 0)) return false;
  // Arcs must be even; a cycle of candidates too.
  if (candidates == k) {
    if (k % 2 != 0 || !chordless(s, sc, ring)) return false;
    auto ranks = search_ranks(s);
    if (!ranks) return std::unexpected(std::move(ranks).error());
    alternate_from_first(s, ring, *ranks);
    return true;
  }
  size_t break_at = 0;  // a non-candidate, where arcs are read from
  while (is_set(marked[ring.atoms[break_at]])) ++break_at;
  if (!arcs_even(ring, marked, break_at) || !chordless(s, sc, ring)) return false;
  pair_arcs(s, ring, marked, break_at);
  return true;
}

}  // namespace brevantis::kekulize::detail
