#include "stereo/cip_ranks/rank_symmetry.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "containers/set_roots.hpp"

namespace brevantis::stereo::cip_ranks {

namespace {

using Slot = CipRankInputs::Slot;

constexpr uint32_t kUnmapped = kUnmappedAtom;
using SymmetryScratch = SymmetryRows;

// Atoms alike in what ranking starts from: invariant, hydrogens and number
// of neighbours. The three are tested as one: which of them tells two atoms
// apart follows no pattern a branch per test could learn.
bool alike(const CipRankInputs& inputs, size_t u, size_t v) {
  const std::span<const uint32_t> first = inputs.first_slot();
  return (inputs.invariants()[u] == inputs.invariants()[v]) &
         (inputs.hydrogens()[u] == inputs.hydrogens()[v]) &
         (first[u + 1] - first[u] == first[v + 1] - first[v]);
}

void pair(SymmetryScratch& s, uint32_t x, uint32_t y) {
  s.set_image(x, y);
  s.set_preimage(y, x);
  s.push_queue(x);
}

// Whether `v` can be the image of `u` given the images so far: alike, and
// bonded alike to the images of `u`'s neighbours that have one.
bool fits(const CipRankInputs& inputs, const SymmetryScratch& s, uint32_t u, uint32_t v) {
  if (!alike(inputs, u, v)) return false;
  const std::span<const Slot> at_v = inputs.slots_of(v);
  for (const Slot& w : inputs.slots_of(u)) {
    const uint32_t target = s.image(w.neighbor);
    if (target == kUnmapped) continue;
    const uint64_t wanted = Slot{w.weight, target}.word();
    if (std::none_of(at_v.begin(), at_v.end(), [&](const Slot& x) { return x.word() == wanted; }))
      return false;
  }
  return true;
}

// How far the map is grown before it is closed.
enum class Growth {
  // From the atoms it moves only: an atom paired with itself leaves its
  // neighbours to the closing (`ProofReach::Near`).
  FromMovedAtoms,
  // From every paired atom, over the whole piece of the pair.
  Whole,
};

std::span<const Growth> growths_of(ProofReach reach) {
  static constexpr Growth kBoth[] = {Growth::FromMovedAtoms, Growth::Whole};
  switch (reach) {
    case ProofReach::Near:
      return std::span(kBoth, 1);
    case ProofReach::Far:
      return std::span(kBoth + 1, 1);
    case ProofReach::Both:
      break;
  }
  return kBoth;
}

// Pairs every neighbour of each paired atom (each moved one, with
// `FromMovedAtoms`) that has no image yet with a neighbour of its image
// that is nobody's image yet and fits, itself when it can. False when some
// neighbour finds no partner.
bool grow_map(const CipRankInputs& inputs, SymmetryScratch& s, Growth growth) {
  for (size_t next = 0; next < s.queue().size(); ++next) {
    const uint32_t x = s.queue()[next];
    if (growth == Growth::FromMovedAtoms && s.image(x) == x) continue;
    const std::span<const Slot> from = inputs.slots_of(x);
    const std::span<const Slot> to = inputs.slots_of(s.image(x));
    for (const Slot& u : from) {
      if (s.image(u.neighbor) != kUnmapped) continue;
      if (!s.spend(to.size() * (inputs.slots_of(u.neighbor).size() + 1))) return false;
      uint32_t partner = kUnmapped;
      for (const Slot& v : to) {
        if ((v.weight != u.weight) | (s.preimage(v.neighbor) != kUnmapped)) continue;
        if (!fits(inputs, s, u.neighbor, v.neighbor)) continue;
        partner = (partner == kUnmapped) | (v.neighbor == u.neighbor) ? v.neighbor : partner;
        if (partner == u.neighbor) break;
      }
      if (partner == kUnmapped) return false;
      pair(s, u.neighbor, partner);
    }
  }
  return true;
}

// The atoms the search never reached keep their place, unless another atom
// already took it. With `FromMovedAtoms` such an atom instead closes the
// chain of atoms mapped onto one another that it ends: it takes the chain's
// first atom, which no atom maps onto yet (the partner of a swap). Such an
// atom is the image of a paired atom; chains are disjoint, so the order in
// which they close does not matter.
bool close_map(SymmetryScratch& s, Growth growth) {
  for (const uint32_t q : s.queue()) {
    const uint32_t x = s.image(q);
    if (s.image(x) != kUnmapped) continue;
    if (growth == Growth::Whole) return false;
    uint32_t first = s.preimage(x);
    while (s.preimage(first) != kUnmapped) first = s.preimage(first);
    s.set_image(x, first);
    s.set_preimage(first, x);
    s.push_closed(x);
  }
  return true;
}

// The atoms whose agreement with their image is in question: the moved ones
// and their neighbours, in the order they are met. An atom kept in place
// among neighbours kept in place agrees with itself. The check passes or
// fails, and a passing check spends as much, whatever the order.
void collect_checked(const CipRankInputs& inputs, SymmetryScratch& s) {
  size_t count = 0;
  auto mark = [&](uint32_t x) {
    s.checked()[count] = x;
    count += 1 - s.marked()[x];
    s.marked()[x] = 1;
  };
  for (const std::span<const uint32_t> mapped : {s.queue(), s.closed()}) {
    for (const uint32_t x : mapped) {
      if (s.image(x) == x) continue;
      mark(x);
      for (const Slot& u : inputs.slots_of(x)) mark(u.neighbor);
    }
  }
  s.checked_count = count;
  const std::span<uint32_t> checked(s.checked(), count);
  for (const uint32_t x : checked) s.marked()[x] = 0;
}

// Every atom and its image agree in invariant, hydrogens and weighted
// neighbours, the neighbours taken through the map.
bool keeps_inputs(const CipRankInputs& inputs, SymmetryScratch& s) {
  collect_checked(inputs, s);
  const std::span<const uint32_t> checked(s.checked(), s.checked_count);
  if (!s.spend(checked.size())) return false;
  for (const uint32_t x : checked) {
    const uint32_t y = s.image_of(x);
    const std::span<const Slot> from = inputs.slots_of(x);
    if (!alike(inputs, x, y)) return false;
    const std::span<const Slot> to = inputs.slots_of(y);
    if (!s.spend(from.size() * to.size())) return false;
    // Each slot of the image is matched once, so repeated neighbours count.
    uint32_t used = 0;
    for (const Slot& u : from) {
      const uint64_t wanted = Slot{u.weight, s.image_of(u.neighbor)}.word();
      size_t k = 0;
      while (k < to.size() && (((used >> k) & 1U) | (to[k].word() != wanted))) ++k;
      if (k == to.size()) return false;
      used |= 1U << k;
    }
  }
  return true;
}

// The root of the atom's set of `proved_sets`.
uint32_t proved_root(containers::detail::PodBuffer<uint32_t>& sets, uint32_t x) {
  return containers::set_root(sets.data(), x);
}

bool in_one_proved_set(const CipRankInputs& inputs, size_t a, size_t b) {
  if (inputs.proved_sets.empty()) return false;
  return proved_root(inputs.proved_sets, static_cast<uint32_t>(a)) ==
         proved_root(inputs.proved_sets, static_cast<uint32_t>(b));
}

// Joins each moved atom's set with its image's. The map keeps every input,
// so each atom shares its image's rank, whichever pair the map was built
// for.
void join_moved_atoms(const CipRankInputs& inputs, const SymmetryScratch& s) {
  containers::detail::PodBuffer<uint32_t>& sets = inputs.proved_sets;
  if (sets.empty()) {
    const size_t n = inputs.atom_count();
    sets.resize_for_overwrite(n);
    for (size_t i = 0; i < n; ++i) sets[i] = static_cast<uint32_t>(i);
  }
  for (const std::span<const uint32_t> mapped : {s.queue(), s.closed()}) {
    for (const uint32_t x : mapped) {
      const uint32_t y = s.image(x);
      if (y == x) continue;
      const uint32_t rx = proved_root(sets, x);
      const uint32_t ry = proved_root(sets, y);
      if (rx != ry) sets[std::max(rx, ry)] = std::min(rx, ry);
    }
  }
}

}  // namespace

bool proves_equal_rank(const CipRankInputs& inputs, size_t a, size_t b, ProofReach reach) {
  const size_t n = inputs.atom_count();
  if (a >= n || b >= n) return false;
  if (a == b) return true;
  if (!alike(inputs, a, b)) return false;
  if (in_one_proved_set(inputs, a, b)) return true;
  if (inputs.symmetry_work_left == 0) return false;
  // The rows of earlier proofs over these inputs, left unmapped and
  // unmarked by each: the proofs of one molecule share one set.
  SymmetryScratch& s = inputs.symmetry_rows;
  s.work = 0;
  s.allowed = inputs.symmetry_work_left;
  // Any map that passes the final check proves the tie, however it was
  // found: the small one is tried first, the whole one where it fails.
  bool proved = false;
  s.reserve_rows(n);
  for (const Growth growth : growths_of(reach)) {
    pair(s, static_cast<uint32_t>(a), static_cast<uint32_t>(b));
    proved = grow_map(inputs, s, growth) && close_map(s, growth) && keeps_inputs(inputs, s);
    // Closing and unmapping read each atom the attempt mapped; growing and
    // checking were charged as they read.
    proved = s.spend(s.queue().size() + s.closed().size()) && proved;
    if (proved) join_moved_atoms(inputs, s);
    s.unmap();
    if (proved || s.work > s.allowed) break;
  }
  // A proof that ran past the budget spends it all: later pairs go to ranking.
  inputs.symmetry_work_left = s.work > s.allowed ? 0 : s.allowed - s.work;
  return proved;
}

}  // namespace brevantis::stereo::cip_ranks
