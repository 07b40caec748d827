#include "stereo/cip_ranks/early_order.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <tuple>
#include <utility>

#include "containers/pod_buffer.hpp"
#include "stereo/cip_ranks/rank_symmetry.hpp"

namespace brevantis::stereo::cip_ranks {

namespace {

// Passes looked at. Pass k runs whenever ties remain and k <= n / 2.
constexpr size_t kEarlyPasses = 2;
static_assert(kEarlyPasses == 2, "entries and the tie screen are worked out for the first two passes");

using Slot = CipRankInputs::Slot;

// An atom's entry in a pass, as runs of one neighbour rank (each neighbour
// repeated its bond weight, highest rank first), then its hydrogens. A run
// names one of its neighbours and, in a second-pass entry, where that
// neighbour's first-pass entry is kept.
struct PassEntry {
  struct Run {
    uint32_t neighbor;
    uint32_t count;
    uint32_t below;
  };
  // Only the first `size` runs are ever written or read.
  std::array<Run, kMaxCipNeighbors + 1> runs;
  size_t size = 0;
  uint32_t hydrogens = 0;

  PassEntry() = default;
  PassEntry(const CipRankInputs& inputs, size_t atom) { fill(inputs, atom); }

  // The runs in slot order, one per weighted neighbour.
  void fill(const CipRankInputs& inputs, size_t atom) {
    size = 0;
    hydrogens = inputs.hydrogens()[atom];
    uint32_t slot = 0;
    for (const Slot& s : inputs.slots_of(atom)) {
      if (s.weight != 0) runs[size++] = Run{s.neighbor, s.weight, slot};
      ++slot;
    }
  }

  // Sorts the runs by `order` of their neighbours' ranks, highest first,
  // and merges runs of one rank.
  template <class Order>
  void sort_runs(Order order) {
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

// Lexicographic order of the expanded entries, the runs' ranks compared by
// `order`. Ranks fall strictly from one run to the next and the hydrogens'
// zeros come below every rank + 1, so where two runs of one rank differ in
// length the shorter one's entry goes on with a lower value or ends: it
// sorts first.
template <class Order>
std::strong_ordering compare(const PassEntry& x, const PassEntry& y, Order order) {
  const size_t common = std::min(x.size, y.size);
  for (size_t i = 0; i < common; ++i) {
    const auto rank = order(x.runs[i], y.runs[i]);
    if (rank != 0) return rank;
    if (x.runs[i].count != y.runs[i].count) return x.runs[i].count <=> y.runs[i].count;
  }
  // The entry with more runs goes on with a rank + 1 where the other has a
  // zero or has ended; with as many runs, fewer zeros are a prefix.
  if (x.size != y.size) return x.size <=> y.size;
  return x.hydrogens <=> y.hydrogens;
}

// The first pass reads the ranks before any pass: the invariants' order.
struct ByInvariant {
  const CipRankInputs& inputs;
  std::strong_ordering operator()(const PassEntry::Run& x, const PassEntry::Run& y) const {
    return inputs.invariants()[x.neighbor] <=> inputs.invariants()[y.neighbor];
  }
};

void fill_first_entry(PassEntry& entry, const CipRankInputs& inputs, size_t atom) {
  entry.fill(inputs, atom);
  entry.sort_runs(ByInvariant{inputs});
}

// Order of two atoms' ranks after the first pass, given their first-pass
// entries.
std::strong_ordering order_after_first(const CipRankInputs& inputs, size_t a, const PassEntry& ea, size_t b,
                                       const PassEntry& eb) {
  if (a == b) return std::strong_ordering::equal;
  const std::span<const uint32_t> invariants = inputs.invariants();
  if (invariants[a] != invariants[b]) return invariants[a] <=> invariants[b];
  return compare(ea, eb, ByInvariant{inputs});
}

// The second pass' entry, its runs in the order of the ranks after the
// first pass. Each neighbour's first-pass entry is worked out once and kept,
// for the sort here and for comparing this entry with another.
struct SecondEntry {
  PassEntry entry;
  // By slot of the atom; only those of the runs are filled in.
  std::array<PassEntry, kMaxCipNeighbors + 1> below;

  SecondEntry(const CipRankInputs& inputs, size_t atom) : entry(inputs, atom) {
    for (size_t i = 0; i < entry.size; ++i)
      fill_first_entry(below[entry.runs[i].below], inputs, entry.runs[i].neighbor);
    entry.sort_runs([&](const PassEntry::Run& x, const PassEntry::Run& y) {
      return order_after_first(inputs, x.neighbor, below[x.below], y.neighbor, below[y.below]);
    });
  }
};

// Order of the ranks after `passes` (at most two) refinement passes.
std::strong_ordering order_after(const CipRankInputs& inputs, size_t a, size_t b, size_t passes) {
  if (a == b) return std::strong_ordering::equal;
  const std::span<const uint32_t> invariants = inputs.invariants();
  if (invariants[a] != invariants[b]) return invariants[a] <=> invariants[b];
  if (passes == 0) return std::strong_ordering::equal;
  PassEntry ea;
  PassEntry eb;
  fill_first_entry(ea, inputs, a);
  fill_first_entry(eb, inputs, b);
  const auto first = compare(ea, eb, ByInvariant{inputs});
  if (first != 0 || passes == 1) return first;
  const SecondEntry x(inputs, a);
  const SecondEntry y(inputs, b);
  return compare(x.entry, y.entry, [&](const PassEntry::Run& p, const PassEntry::Run& q) {
    return order_after_first(inputs, p.neighbor, x.below[p.below], q.neighbor, y.below[q.below]);
  });
}

bool are_twins(const CipRankInputs& inputs, size_t a, size_t b) {
  if (inputs.invariants()[a] != inputs.invariants()[b] || inputs.hydrogens()[a] != inputs.hydrogens()[b])
    return false;
  const auto x = inputs.slots_of(a);
  const auto y = inputs.slots_of(b);
  if (x.size() != y.size()) return false;
  // Each slot of `a` takes an equal slot of `b` not taken yet: the slots
  // agree as multisets exactly when every one finds one. Atoms alike but
  // not twins mostly fail at their first slot.
  uint32_t used = 0;
  for (const Slot& u : x) {
    size_t k = 0;
    while (k < y.size() && (((used >> k) & 1U) | (y[k].word() != u.word()))) ++k;
    if (k == y.size()) return false;
    used |= 1U << k;
  }
  return true;
}

// Weighted sums over an atom's slots: of the weights, and of `value` of
// each neighbour. Sums of a neighbour's value, each taken its bond weight
// times, depend only on the atom's entry where the value depends only on
// the neighbour's rank.
template <class Value>
std::pair<uint64_t, uint64_t> weighted_sums(const CipRankInputs& inputs, size_t atom, Value value) {
  std::pair<uint64_t, uint64_t> out{0, 0};
  for (const Slot& slot : inputs.slots_of(atom)) {
    out.first += slot.weight;
    out.second += slot.weight * value(slot.neighbor);
  }
  return out;
}

uint64_t mixed(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  return x ^ (x >> 33);
}

// A value of an atom's rank after the first pass: of its invariant,
// hydrogens and first-pass entry, which set that rank. Any such value keeps
// the screen sound; one that two ranks share only lets a pair through to the
// later steps, so the parts are packed and mixed once.
uint64_t first_pass_value(const CipRankInputs& inputs, size_t atom) {
  const auto [weights, invariants] =
      weighted_sums(inputs, atom, [&](size_t neighbour) { return uint64_t{inputs.invariants()[neighbour]}; });
  const uint64_t own =
      inputs.invariants()[atom] + (static_cast<uint64_t>(inputs.hydrogens()[atom]) << 31) + (weights << 48);
  return mixed(own * 0x9e3779b97f4a7c15ULL + invariants);
}

// What a pair of atoms of one rank share in the entries of the two passes
// the early order reads: the same hydrogens, the same weight sum, and the
// same weighted sums of their neighbours' invariants (first pass) and of a
// value of their neighbours' first-pass ranks (second pass). Atoms whose
// screens differ never tie. The sums are worked out once per atom, and only
// for atoms the cheaper parts leave alike.
class TieScreen {
 public:
  // Unset until `reset`: a question keeps a row of screens for the most
  // atoms it may name, and sets only those it names.
  TieScreen() {}
  TieScreen(const CipRankInputs& inputs, size_t atom) { reset(inputs, atom); }

  // The invariant and hydrogens are read here, once per atom rather than
  // once per pair.
  void reset(const CipRankInputs& inputs, size_t atom) {
    inputs_ = &inputs;
    atom_ = atom;
    known_ = 0;
    invariant_ = inputs.invariants()[atom];
    hydrogens_ = inputs.hydrogens()[atom];
  }

  // What the first pass reads: invariants, hydrogens and the sums over the
  // neighbours' invariants.
  bool alike_in_first_pass(TieScreen& other) {
    if (invariant_ != other.invariant_ || hydrogens_ != other.hydrogens_) return false;
    return invariant_sums() == other.invariant_sums();
  }
  // The sum over the neighbours' first-pass ranks, which the second pass
  // reads.
  bool alike_in_second_pass(TieScreen& other) { return first_pass_sum() == other.first_pass_sum(); }

 private:
  static constexpr uint8_t kInvariantSums = 1;
  static constexpr uint8_t kFirstPassSum = 2;

  const CipRankInputs* inputs_;
  size_t atom_;
  // Which of the sums below are worked out.
  uint8_t known_;
  uint32_t hydrogens_;
  uint64_t invariant_;
  // Separate words, not a pair: a pair would be zeroed in every unset screen.
  uint64_t weight_sum_;
  uint64_t invariant_sum_;
  uint64_t first_pass_sum_;

  std::pair<uint64_t, uint64_t> invariant_sums() {
    if (!(known_ & kInvariantSums)) {
      std::tie(weight_sum_, invariant_sum_) = weighted_sums(
          *inputs_, atom_, [&](size_t neighbour) { return uint64_t{inputs_->invariants()[neighbour]}; });
      known_ |= kInvariantSums;
    }
    return {weight_sum_, invariant_sum_};
  }
  uint64_t first_pass_sum() {
    if (!(known_ & kFirstPassSum)) {
      first_pass_sum_ = weighted_sums(*inputs_, atom_, [&](size_t neighbour) {
                          return first_pass_value(*inputs_, neighbour);
                        }).second;
      known_ |= kFirstPassSum;
    }
    return first_pass_sum_;
  }
};

// What the cheap steps of the tie question tell of a pair.
enum class Screened {
  Tie,
  Apart,
  // Alike in all the screen reads and not twins: left to a proof and the
  // early passes.
  Alike,
};

Screened screen_pair(const CipRankInputs& inputs, size_t a, TieScreen& sa, size_t b, TieScreen& sb) {
  if (a == b) return Screened::Tie;
  if (!sa.alike_in_first_pass(sb)) return Screened::Apart;
  // Twins agree in every sum, so they are taken before the dearer sum of
  // the second pass is worked out.
  if (are_twins(inputs, a, b)) return Screened::Tie;
  if (!sa.alike_in_second_pass(sb)) return Screened::Apart;
  return Screened::Alike;
}

// The tie question's answer for a pair left `Alike`. Such pairs mostly tie,
// and a proof that they do is found without the early passes' entries,
// which then are worked out only where it is not.
std::optional<bool> alike_pair_ties(const CipRankInputs& inputs, size_t a, size_t b) {
  if (proves_equal_rank(inputs, a, b)) return true;
  const size_t passes = std::min(kEarlyPasses, inputs.atom_count() / 2 + 1);
  if (order_after(inputs, a, b, passes) != 0) return false;
  return std::nullopt;
}

// Two places in a question's list of atoms. Without member initializers: a
// question keeps room for every pair it may leave open, and sets only those
// it leaves.
struct AtomPair {
  uint8_t first;
  uint8_t second;
};

// Passes after which the later screen gives up; a pair alike that far is
// left to ranking.
constexpr size_t kLaterPasses = 8;

// An atom's value after a pass of the later screen, from its value before
// and its counts' value plus the weighted sum of its neighbours' values.
// Values are kept in 32 bits: two atoms of different values differ in the
// final ranks however narrow the values, and atoms whose values merely
// collide are left to the next test.
uint32_t later_value(uint32_t value, uint64_t counts_and_sum) {
  return static_cast<uint32_t>(mixed(value ^ counts_and_sum));
}

// The later screen's row `inputs.later_values`: per atom, its value after
// pass `inputs.later_pass`, the latest worked out (the invariant's before
// the first pass). Atoms apart after a pass that ranking runs are apart in
// the final ranks whichever pass it was, so the latest values serve a
// question about any earlier pass and only they are kept. What every pass
// reads alike of an atom (its hydrogens and weight sum) is worked out again
// in each pass rather than kept in a row of its own.

// Works out the values after `pass` or a later pass, from where an earlier
// question left them.
const uint32_t* later_values_after(const CipRankInputs& inputs, size_t pass) {
  const size_t n = inputs.atom_count();
  const Slot* slots = inputs.slots().data();
  const uint32_t* first = inputs.first_slot().data();
  const uint16_t* hydrogens = inputs.hydrogens().data();
  if (inputs.later_pass == 0) {
    inputs.later_values.resize_for_overwrite(n);
    uint32_t* start = inputs.later_values.data();
    for (size_t i = 0; i < n; ++i) start[i] = static_cast<uint32_t>(mixed(inputs.invariants()[i]));
  }
  uint32_t* const latest = inputs.later_values.data();
  if (inputs.later_pass >= pass) return latest;
  // A pass reads every value of the one before: it writes a row of its own,
  // dropped once the values are copied back.
  containers::detail::PodBuffer<uint32_t> next;
  next.resize_for_overwrite(n);
  for (; inputs.later_pass < pass; ++inputs.later_pass) {
    for (size_t i = 0; i < n; ++i) {
      uint64_t weights = 0;
      uint64_t sum = 0;
      for (uint32_t k = first[i]; k < first[i + 1]; ++k) {
        weights += slots[k].weight;
        sum += uint64_t{slots[k].weight} * latest[slots[k].neighbor];
      }
      next[i] = later_value(latest[i], mixed(hydrogens[i] + (weights << 32)) + sum);
    }
    std::copy(next.data(), next.data() + n, latest);
  }
  return latest;
}

// Drops from `pairs` those told apart by the passes after the first two, and
// returns how many are left. A value is kept per atom and pass that depends
// only on the atom's rank after that pass: the invariant's to start with,
// then of the atom's own value, hydrogens, weight sum and weighted sum of its
// neighbours' values, which depend only on its entry in the pass. Atoms whose
// values differ after a pass that ranking runs differ in the final ranks;
// ranking runs every pass up to n / 2 + 1 unless the ranks stop changing,
// and then the later passes would change nothing. Where ranking runs no
// pass after the first two, their entries tell instead.
size_t keep_alike_later(const CipRankInputs& inputs, std::span<AtomPair> pairs,
                        std::span<const size_t> atoms) {
  const size_t n = inputs.atom_count();
  const size_t last = std::min(kLaterPasses, n / 2 + 1);
  auto keep = [&](auto alike) {
    return static_cast<size_t>(std::partition(pairs.begin(), pairs.end(), alike) - pairs.begin());
  };
  if (last <= kEarlyPasses) {
    const size_t passes = std::min(kEarlyPasses, n / 2 + 1);
    return keep(
        [&](const AtomPair& p) { return order_after(inputs, atoms[p.first], atoms[p.second], passes) == 0; });
  }
  for (size_t pass = kEarlyPasses + 1; pass <= last && !pairs.empty(); pass = inputs.later_pass + 1) {
    const uint32_t* values = later_values_after(inputs, pass);
    pairs = pairs.first(
        keep([&](const AtomPair& p) { return values[atoms[p.first]] == values[atoms[p.second]]; }));
  }
  return pairs.size();
}

}  // namespace

std::optional<bool> ties_before_ranking(const CipRankInputs& inputs, size_t a, size_t b) {
  if (a == b) return true;
  TieScreen sa(inputs, a);
  TieScreen sb(inputs, b);
  const Screened screened = screen_pair(inputs, a, sa, b, sb);
  if (screened != Screened::Alike) return screened == Screened::Tie;
  return alike_pair_ties(inputs, a, b);
}

std::optional<bool> any_tie_before_ranking(const CipRankInputs& inputs, std::span<const size_t> atoms) {
  constexpr size_t kMost = kMaxCipNeighbors + 1;
  if (atoms.size() > kMost) return std::nullopt;
  std::array<TieScreen, kMost> screens;
  for (size_t i = 0; i < atoms.size(); ++i) screens[i].reset(inputs, atoms[i]);
  // Every pair is screened before any is proved: one pair of twins answers
  // the question, however many alike pairs come before it.
  std::array<AtomPair, kMost*(kMost - 1) / 2> alike;
  size_t alikes = 0;
  for (size_t a = 0; a < atoms.size(); ++a) {
    for (size_t b = a + 1; b < atoms.size(); ++b) {
      const Screened screened = screen_pair(inputs, atoms[a], screens[a], atoms[b], screens[b]);
      if (screened == Screened::Tie) return true;
      if (screened == Screened::Alike) alike[alikes++] = {static_cast<uint8_t>(a), static_cast<uint8_t>(b)};
    }
  }
  // Most alike pairs tie by a small map. Those it misses are mostly told
  // apart by the later passes, whose rows the molecule's questions share,
  // and only what those leave is worth a map over the whole piece.
  for (size_t k = 0; k < alikes; ++k) {
    if (proves_equal_rank(inputs, atoms[alike[k].first], atoms[alike[k].second], ProofReach::Near))
      return true;
  }
  const size_t left = keep_alike_later(inputs, std::span(alike.data(), alikes), atoms);
  for (size_t k = 0; k < left; ++k) {
    if (proves_equal_rank(inputs, atoms[alike[k].first], atoms[alike[k].second], ProofReach::Far))
      return true;
  }
  if (left == 0) return false;
  return std::nullopt;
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
