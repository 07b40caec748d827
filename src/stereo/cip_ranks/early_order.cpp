#include "stereo/cip_ranks/early_order.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "stereo/cip_ranks/rank_symmetry.hpp"

namespace brevantis::stereo::cip_ranks {

namespace {

// Passes looked at. Pass k runs whenever ties remain and k <= n / 2.
constexpr size_t kEarlyPasses = 2;

using Slot = CipRankInputs::Slot;

std::strong_ordering order_after(const CipRankInputs& inputs, size_t a, size_t b, size_t passes);

// An atom's entry in a pass, as runs of one neighbour rank (each neighbour
// repeated its bond weight, highest rank first), then its hydrogens. The
// ranks are those after `passes` passes, compared through `order_after`, so
// no rank is ever computed.
struct PassEntry {
  struct Run {
    uint32_t neighbor;
    uint32_t count;
  };
  // Only the first `size` runs are ever written or read.
  std::array<Run, kMaxCipNeighbors + 1> runs;
  size_t size = 0;
  uint32_t hydrogens = 0;

  PassEntry(const CipRankInputs& inputs, size_t atom, size_t passes) : hydrogens(inputs.hydrogens[atom]) {
    for (const Slot& slot : inputs.slots_of(atom)) {
      if (slot.weight != 0) runs[size++] = Run{slot.neighbor, slot.weight};
    }
    // After no pass the ranks are the invariants' order.
    auto order = [&](const Run& x, const Run& y) {
      if (passes == 0) return inputs.invariants[x.neighbor] <=> inputs.invariants[y.neighbor];
      return order_after(inputs, x.neighbor, y.neighbor, passes);
    };
    for (size_t i = 1; i < size; ++i) {
      const Run moving = runs[i];
      size_t j = i;
      for (; j > 0 && order(runs[j - 1], moving) < 0; --j) runs[j] = runs[j - 1];
      runs[j] = moving;
    }
    size_t merged = 0;
    for (size_t i = 0; i < size; ++i) {
      if (merged > 0 && order(runs[merged - 1], runs[i]) == 0) {
        runs[merged - 1].count += runs[i].count;
      } else {
        runs[merged++] = runs[i];
      }
    }
    size = merged;
  }
};

// Lexicographic order of the expanded entries. Ranks fall strictly from one
// run to the next and the hydrogens' zeros come below every rank + 1, so
// where two runs of one rank differ in length the shorter one's entry goes
// on with a lower value or ends: it sorts first.
std::strong_ordering compare(const CipRankInputs& inputs, const PassEntry& x, const PassEntry& y,
                             size_t passes) {
  const size_t common = std::min(x.size, y.size);
  for (size_t i = 0; i < common; ++i) {
    const auto rank = order_after(inputs, x.runs[i].neighbor, y.runs[i].neighbor, passes);
    if (rank != 0) return rank;
    if (x.runs[i].count != y.runs[i].count) return x.runs[i].count <=> y.runs[i].count;
  }
  // The entry with more runs goes on with a rank + 1 where the other has a
  // zero or has ended; with as many runs, fewer zeros are a prefix.
  if (x.size != y.size) return x.size <=> y.size;
  return x.hydrogens <=> y.hydrogens;
}

// Order of the ranks after `passes` refinement passes.
std::strong_ordering order_after(const CipRankInputs& inputs, size_t a, size_t b, size_t passes) {
  if (a == b) return std::strong_ordering::equal;
  if (inputs.invariants[a] != inputs.invariants[b]) return inputs.invariants[a] <=> inputs.invariants[b];
  for (size_t pass = 0; pass < passes; ++pass) {
    const auto entries = compare(inputs, PassEntry(inputs, a, pass), PassEntry(inputs, b, pass), pass);
    if (entries != 0) return entries;
  }
  return std::strong_ordering::equal;
}

bool are_twins(const CipRankInputs& inputs, size_t a, size_t b) {
  if (inputs.invariants[a] != inputs.invariants[b] || inputs.hydrogens[a] != inputs.hydrogens[b])
    return false;
  const auto x = inputs.slots_of(a);
  const auto y = inputs.slots_of(b);
  if (x.size() != y.size()) return false;
  std::array<Slot, kMaxCipNeighbors + 1> xs{};
  std::array<Slot, kMaxCipNeighbors + 1> ys{};
  std::copy(x.begin(), x.end(), xs.begin());
  std::copy(y.begin(), y.end(), ys.begin());
  auto by_neighbor = [](const Slot& p, const Slot& q) {
    return p.neighbor != q.neighbor ? p.neighbor < q.neighbor : p.weight < q.weight;
  };
  std::sort(xs.begin(), xs.begin() + x.size(), by_neighbor);
  std::sort(ys.begin(), ys.begin() + y.size(), by_neighbor);
  return std::equal(xs.begin(), xs.begin() + x.size(), ys.begin(), [](const Slot& p, const Slot& q) {
    return p.neighbor == q.neighbor && p.weight == q.weight;
  });
}

// What a pair of atoms of one rank share in their first refinement pass'
// entries: the same hydrogens, and the same neighbours' invariants with the
// same bond weights, so the same weight and weighted invariant sums. Atoms
// that differ in either never tie.
bool may_tie(const CipRankInputs& inputs, size_t a, size_t b) {
  if (inputs.invariants[a] != inputs.invariants[b] || inputs.hydrogens[a] != inputs.hydrogens[b])
    return false;
  auto sums = [&](size_t atom) {
    std::pair<uint64_t, uint64_t> out{0, 0};
    for (const Slot& slot : inputs.slots_of(atom)) {
      out.first += slot.weight;
      out.second += slot.weight * inputs.invariants[slot.neighbor];
    }
    return out;
  };
  return sums(a) == sums(b);
}

}  // namespace

std::optional<bool> ties_before_ranking(const CipRankInputs& inputs, size_t a, size_t b) {
  if (a != b && !may_tie(inputs, a, b)) return false;
  const auto order = order_before_ranking(inputs, a, b);
  if (!order) return std::nullopt;
  return *order == 0;
}

std::optional<std::strong_ordering> order_before_ranking(const CipRankInputs& inputs, size_t a, size_t b) {
  if (a == b || are_twins(inputs, a, b)) return std::strong_ordering::equal;
  const size_t passes = std::min(kEarlyPasses, inputs.atom_count() / 2 + 1);
  const std::strong_ordering early = order_after(inputs, a, b, passes);
  if (early != 0) return early;
  if (proves_equal_rank(inputs, a, b)) return std::strong_ordering::equal;
  return std::nullopt;
}

}  // namespace brevantis::stereo::cip_ranks
