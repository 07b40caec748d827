#include <algorithm>
#include <array>

#include "diagnostics/try.hpp"
#include "kekulize/kekulize_search.hpp"
#include "kekulize/search_scratch.hpp"

// The matching run: a breadth-first walk over a fused system that gives each
// candidate a double bond to a neighbouring candidate, stepping back to the
// last atom that had a choice when a candidate finds none.

namespace brevantis::kekulize {
namespace detail {
namespace {

using model::BondDirection;
using model::BondOrder;

// Molecules with fewer atoms than this sort their visit order on one
// integer key: wedge-end flag, rank, index.
constexpr size_t kKeyedAtoms = size_t{1} << 31;

// Per-atom bits of one matching run.
constexpr RunBits kInSystem = RunBits::InSystem;
constexpr RunBits kDone = RunBits::Done;
constexpr RunBits kOnStack = RunBits::OnStack;
constexpr RunBits kWedgeEnd = RunBits::WedgeEnd;
constexpr RunBits kHasOptions = RunBits::HasOptions;

// One matching run. `candidates` is the run's own copy of the flags (only
// system atoms are read or written); the bond-added flags are those of the
// scratch, with `added` listing the bonds whose flag is set. All scratch
// flags of the system are clear again when the run returns. Without
// `may_have_wedges` no bond is wedged. `kByIndex` ranks atoms by their
// index (and `ranks` is not read).
template <bool kByIndex>
class MatchingRun {
 public:
  MatchingRun(KekulizeRows rows, rings::RingRow system, std::span<Flag> candidates,
              std::vector<size_t>& added, std::vector<size_t>& done, std::span<const uint32_t> ranks,
              uint32_t max_backtracks, SearchScratch& s, uint32_t& backtracks, bool may_have_wedges)
      : rows_(rows),
        system_(system),
        candidates_(candidates),
        added_(added),
        done_(done),
        ranks_(ranks),
        max_backtracks_(max_backtracks),
        s_(s),
        backtracks_(backtracks),
        may_have_wedges_(may_have_wedges),
        state_(s.state) {}

  std::expected<bool, KekulizeError> run() {
    s_.marked_system.clear();
    s_.run_bonds.clear();
    s_.queue.clear();
    s_.option_pool.clear();
    s_.anchors.clear();
    // Atoms the run adds to `done` are system atoms, so only done atoms
    // given from outside the system need clearing apart from the system's.
    struct Cleanup {
      SearchScratch& s;
      std::vector<size_t>& done;
      bool done_outside = true;
      ~Cleanup() {
        for (size_t a : s.marked_system) s.state[a] = RunBits::None;
        for (size_t a : done_outside ? std::span<const size_t>(done) : std::span<const size_t>()) {
          if (a < s.state.size()) s.state[a] = RunBits::None;
        }
        for (size_t b : s.run_bonds) s.added_in_run[b] = Flag::Clear;
      }
    } cleanup{s_, done_};
    cleanup.done_outside = BV_TRY(enter_system());
    order_visits(mark_wedge_ends());
    while (done_.size() < system_.size() || !s_.queue.empty()) {
      size_t current = 0;
      if (!next_atom(current)) break;
      done_.push_back(current);
      const RunBits current_state = state_[current];
      state_[current] = current_state | kDone;
      const bool had_options = has(current_state, kHasOptions);
      if (!had_options) read_options(current);
      if (!is_set(candidates_[current])) continue;
      size_t partner = 0;
      size_t bond = 0;
      if (had_options) {
        // A stored range is never empty.
        partner = s_.option_pool[s_.option_begin[current]];
        bond = *bond_between(rows_, current, partner);
      } else if (option_count_ != 0) {
        partner = s_.options[0];
        bond = s_.option_bonds[0];
      } else {
        if (rows_.atoms[current].element == 0) continue;
        if (!s_.anchors.empty() && backtracks_ < max_backtracks_) {
          BV_TRY(step_back());
          continue;
        }
        for (size_t b : s_.run_bonds) rows_.bonds[b].order = BondOrder::Single;
        return false;
      }
      take(current, partner, bond, had_options);
    }
    return true;
  }

 private:
  uint64_t rank(size_t atom) const {
    if constexpr (kByIndex) {
      return atom;
    } else {
      return ranks_[atom];
    }
  }

  // Sets the in-system and done bits, checking the atoms; whether a done atom
  // lies outside the system.
  std::expected<bool, KekulizeError> enter_system() {
    const size_t n = rows_.atoms.size();
    for (size_t atom : system_) {
      if (atom >= n) return std::unexpected(KekulizeError::CandidateAtomOutOfRange{AtomId(atom), n});
      if (has(state_[atom], kInSystem))
        return std::unexpected(KekulizeError::DuplicateCandidateAtom{AtomId(atom)});
      state_[atom] = kInSystem;
      s_.marked_system.push_back(atom);
    }
    RunBits in_system = kInSystem;
    for (size_t atom : done_) {
      if (atom >= n) return std::unexpected(KekulizeError::CandidateAtomOutOfRange{AtomId(atom), n});
      if (has(state_[atom], kDone)) return std::unexpected(KekulizeError::DuplicateDoneAtom{AtomId(atom)});
      in_system &= state_[atom];
      state_[atom] |= kDone;
    }
    return in_system == RunBits::None;
  }

  // Flags the system atoms at the end of a wedged bond; whether there is one.
  bool mark_wedge_ends() {
    bool wedge_ends = false;
    for (size_t atom : system_) {
      if (!may_have_wedges_) break;
      for (const auto& e : rows_.adjacency.neighbors(atom)) {
        const model::Bond& bond = rows_.bonds[e.bond.value];
        if (is_wedged(bond) && bond.end.value == atom) {
          state_[atom] |= kWedgeEnd;
          wedge_ends = true;
        }
      }
    }
    return wedge_ends;
  }

  // Atoms are distinct, so the index decides every tie and the order is
  // total: wedge ends first, then by rank, then by index. Where it fits,
  // the criteria fold into one integer key.
  // The next atom in that order is always the first one not done (a step
  // back only clears done flags and starts the order again), so ranked by
  // index alone a small system finds it by scanning instead: the order is
  // asked for once per connected part, and scanning a few atoms costs less
  // than sorting them.
  void order_visits(bool wedge_ends) {
    const size_t n = rows_.atoms.size();
    scan_for_next_ = kByIndex && !wedge_ends && system_.size() <= kScannedSystem;
    std::vector<size_t>& visit_order = s_.visit_order;
    static_assert(sizeof(size_t) == sizeof(uint64_t));
    if (scan_for_next_) {
      visit_order.clear();
    } else if (kByIndex && !wedge_ends) {
      visit_order.assign(system_.begin(), system_.end());
      std::sort(visit_order.begin(), visit_order.end());
    } else if (kByIndex || n <= kKeyedAtoms) {
      visit_order.assign(system_.begin(), system_.end());
      const unsigned shift = kByIndex ? 0 : 31;
      for (size_t& atom : visit_order) {
        atom |= (uint64_t{!has(state_[atom], kWedgeEnd)} << 63) | (rank(atom) << shift);
      }
      std::sort(visit_order.begin(), visit_order.end());
      const uint64_t mask = kByIndex ? ~(uint64_t{1} << 63) : kKeyedAtoms - 1;
      for (size_t& key : visit_order) key &= mask;
    } else {
      visit_order.assign(system_.begin(), system_.end());
      std::sort(visit_order.begin(), visit_order.end(), [&](size_t a, size_t b) {
        const bool wa = has(state_[a], kWedgeEnd);
        const bool wb = has(state_[b], kWedgeEnd);
        if (wa != wb) return wa;
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        return a < b;
      });
    }
  }

  // The next atom: the front of the queue, else the first atom in visit
  // order not done. False when every atom is done.
  bool next_atom(size_t& current) {
    if (!s_.queue.empty()) {
      current = s_.queue.pop_front();
      state_[current] &= ~kOnStack;
      return true;
    }
    if (scan_for_next_) {
      const size_t n = rows_.atoms.size();
      current = n;
      for (size_t atom : system_) {
        if (!has(state_[atom], kDone) && atom < current) current = atom;
      }
      return current != n;
    }
    const std::vector<size_t>& visit_order = s_.visit_order;
    while (visit_cursor_ < visit_order.size() && has(state_[visit_order[visit_cursor_]], kDone))
      ++visit_cursor_;
    if (visit_cursor_ == visit_order.size()) return false;
    current = visit_order[visit_cursor_];
    return true;
  }

  // Queues the atom's neighbours not yet done, by rank, and lists the
  // candidates among them it may pair with: wedged bonds last.
  void read_options(size_t current) {
    auto& neighbors = s_.neighbors;
    const auto row = rows_.adjacency.neighbors(current);
    if (neighbors.size() < row.size()) neighbors.resize(row.size());
    size_t count = 0;
    for (const auto& e : row) {
      const size_t nb = e.neighbor.value;
      if ((state_[nb] & (kInSystem | kDone)) == kInSystem) neighbors[count++] = {nb, e.bond.value};
    }
    // An atom pair has one bond, so ties fall to the atom index alone. The
    // lists are a few entries long.
    for (size_t k = 1; k < count; ++k) {
      const auto entry = neighbors[k];
      const uint64_t r = rank(entry.first);
      size_t at = k;
      for (; at > 0; --at) {
        const auto& before = neighbors[at - 1];
        const uint64_t before_rank = rank(before.first);
        if (before_rank < r || (before_rank == r && before.first < entry.first)) break;
        neighbors[at] = before;
      }
      neighbors[at] = entry;
    }
    std::vector<size_t>& options = s_.options;
    std::vector<size_t>& option_bonds = s_.option_bonds;
    if (options.size() < count) {
      options.resize(count);
      option_bonds.resize(count);
    }
    option_count_ = 0;
    size_t wedged_count = 0;
    const bool current_candidate = is_set(candidates_[current]);
    const bool current_dummy = rows_.atoms[current].element == 0;
    for (size_t k = 0; k < count; ++k) {
      const auto [nb, bond] = neighbors[k];
      if (!has(state_[nb], kOnStack)) {
        s_.queue.push_back(nb);
        state_[nb] |= kOnStack;
      }
      const model::Bond& b = rows_.bonds[bond];
      if (current_candidate && is_set(candidates_[nb]) &&
          (b.is_aromatic || current_dummy || rows_.atoms[nb].element == 0)) {
        if (may_have_wedges_ && is_wedged(b)) {
          // Wedged options go last, in their own order; they gather at the
          // back of the neighbour rows already read.
          neighbors[wedged_count++] = {nb, bond};
        } else {
          options[option_count_] = nb;
          option_bonds[option_count_++] = bond;
        }
      }
    }
    for (size_t k = 0; k < wedged_count; ++k) {
      options[option_count_] = neighbors[k].first;
      option_bonds[option_count_++] = neighbors[k].second;
    }
  }

  // Back to the last atom that had a choice: the atoms done since go back to
  // the queue, and the double bonds between them are taken back.
  std::expected<void, KekulizeError> step_back() {
    const size_t anchor = s_.anchors.back();
    const auto at = std::find(done_.begin(), done_.end(), anchor);
    if (at == done_.end()) return std::unexpected(KekulizeError::MissingBacktrackAnchor{AtomId(anchor)});
    const size_t k = static_cast<size_t>(at - done_.begin());
    for (size_t pos = k; pos < done_.size(); ++pos)
      state_[done_[pos]] = (state_[done_[pos]] & ~kDone) | kOnStack;
    s_.queue.prepend(std::span<const size_t>(done_).subspan(k));
    done_.resize(k);
    size_t kept = 0;
    for (size_t b : added_) {
      const size_t x = rows_.bonds[b].begin.value;
      const size_t y = rows_.bonds[b].end.value;
      if (has(state_[x], kDone) || has(state_[y], kDone)) {
        added_[kept++] = b;
        continue;
      }
      s_.added[b] = Flag::Clear;
      rows_.bonds[b].order = BondOrder::Single;
      candidates_[x] = Flag::Set;
      candidates_[y] = Flag::Set;
    }
    added_.resize(kept);
    ++backtracks_;
    visit_cursor_ = 0;
    return {};
  }

  // Makes the bond to `partner` double; the atom's other options stay for
  // when the search steps back to it.
  void take(size_t current, size_t partner, size_t bond, bool had_options) {
    set_double(rows_.bonds[bond]);
    candidates_[current] = Flag::Clear;
    candidates_[partner] = Flag::Clear;
    if (!is_set(s_.added[bond])) {
      s_.added[bond] = Flag::Set;
      added_.push_back(bond);
    }
    if (!is_set(s_.added_in_run[bond])) {
      s_.added_in_run[bond] = Flag::Set;
      s_.run_bonds.push_back(bond);
    }
    if (had_options) {
      if (++s_.option_begin[current] == s_.option_end[current]) {
        state_[current] &= ~kHasOptions;
        if (!s_.anchors.empty()) s_.anchors.pop_back();
      }
    } else if (option_count_ > 1) {
      s_.option_begin[current] = s_.option_pool.size();
      s_.option_pool.insert(s_.option_pool.end(), s_.options.begin() + 1,
                            s_.options.begin() + static_cast<std::ptrdiff_t>(option_count_));
      s_.option_end[current] = s_.option_pool.size();
      state_[current] |= kHasOptions;
      s_.anchors.push_back(current);
    }
  }

  KekulizeRows rows_;
  rings::RingRow system_;
  std::span<Flag> candidates_;
  std::vector<size_t>& added_;
  std::vector<size_t>& done_;
  std::span<const uint32_t> ranks_;
  uint32_t max_backtracks_;
  SearchScratch& s_;
  uint32_t& backtracks_;
  bool may_have_wedges_;
  std::vector<RunBits>& state_;
  bool scan_for_next_ = false;
  size_t visit_cursor_ = 0;
  size_t option_count_ = 0;
};

}  // namespace

std::expected<bool, KekulizeError> run_worker(KekulizeRows rows, rings::RingRow system,
                                              std::span<Flag> candidates, std::vector<size_t>& added,
                                              std::vector<size_t>& done, std::span<const uint32_t> ranks,
                                              uint32_t max_backtracks, SearchScratch& s, uint32_t& backtracks,
                                              bool may_have_wedges) {
  if (ranks.empty()) {
    return MatchingRun<true>(rows, system, candidates, added, done, ranks, max_backtracks, s, backtracks,
                             may_have_wedges)
        .run();
  }
  return MatchingRun<false>(rows, system, candidates, added, done, ranks, max_backtracks, s, backtracks,
                            may_have_wedges)
      .run();
}

namespace {

// The order of the run: by rank, then by index; by index alone where
// `kByIndex` (and no rank is read).
template <bool kByIndex>
struct RunOrder {
  const uint32_t* ranks;
  bool before(size_t a, size_t b) const {
    if constexpr (kByIndex) {
      return a < b;
    } else {
      return ranks[a] != ranks[b] ? ranks[a] < ranks[b] : a < b;
    }
  }
};

// The matching run's first pass over a system of at most `kScannedSystem`
// atoms, with no wedged bond and no dummy atom and with the marked flags as
// its candidates, for as long as it never has to step back:
// the same breadth-first walk with the same choices, kept in fixed rows and
// in the atoms' state bits. It sets the bonds it made double and returns
// true where the run would succeed without stepping back; where a candidate
// finds no partner (the run would step back or fail) it returns false with
// nothing changed, and the run takes the system from the start. The system's
// done atoms are its unmarked ones, `scratch.marked_done`. With the stack
// empty the next atom is the first in the run's order not done, found by
// scanning.
template <bool kByIndex>
bool run_without_backtracking_in(KekulizeRows rows, rings::RingRow system, SearchScratch& sc,
                                 RunOrder<kByIndex> order) {
  constexpr RunBits kCandidate = RunBits::Candidate;
  const size_t k = system.size();
  std::vector<RunBits>& state = sc.state;
  const std::vector<model::Bond>& bonds = rows.bonds;
  const model::Adjacency& adjacency = rows.adjacency;
  for (size_t atom : system) state[atom] = is_set(sc.marked[atom]) ? kInSystem | kCandidate : kInSystem;
  for (size_t atom : sc.marked_done) state[atom] |= kDone;
  size_t done_count = sc.marked_done.size();
  // Each atom enters the queue once and leaves it done, and each double
  // bond takes two candidates.
  std::array<size_t, kScannedSystem> queue;
  std::array<size_t, kScannedSystem / 2> chosen;
  // Written before read; a row of pairs would be cleared on every call.
  struct Neighbor {
    size_t atom;
    size_t bond;
  };
  std::array<Neighbor, kScannedSystem> neighbors;
  size_t head = 0;
  size_t tail = 0;
  size_t chosen_count = 0;
  bool matched = true;
  while (done_count < k || head != tail) {
    size_t current = SIZE_MAX;
    if (head != tail) {
      current = queue[head++];
      state[current] &= ~kOnStack;
    } else {
      for (size_t atom : system) {
        if (!has(state[atom], kDone) && (current == SIZE_MAX || order.before(atom, current))) current = atom;
      }
      if (current == SIZE_MAX) break;
    }
    ++done_count;
    const RunBits current_state = state[current];
    state[current] = current_state | kDone;
    // A row longer than the neighbour slots (many bonds to one atom) is left
    // to the run.
    const auto row = adjacency.neighbors(current);
    if (row.size() > neighbors.size()) {
      matched = false;
      break;
    }
    size_t count = 0;
    for (const auto& e : row) {
      const size_t nb = e.neighbor.value;
      if ((state[nb] & (kInSystem | kDone)) == kInSystem) neighbors[count++] = {nb, e.bond.value};
    }
    for (size_t i = 1; i < count; ++i) {
      const auto entry = neighbors[i];
      size_t at = i;
      // As the run sorts: an entry goes ahead of the same atom met earlier.
      for (; at > 0 && !order.before(neighbors[at - 1].atom, entry.atom); --at)
        neighbors[at] = neighbors[at - 1];
      neighbors[at] = entry;
    }
    const bool candidate = has(current_state, kCandidate);
    size_t partner = SIZE_MAX;
    size_t bond = 0;
    for (size_t i = 0; i < count; ++i) {
      const auto [nb, b] = neighbors[i];
      if (!has(state[nb], kOnStack)) {
        queue[tail++] = nb;
        state[nb] |= kOnStack;
      }
      if (candidate && partner == SIZE_MAX && has(state[nb], kCandidate) && bonds[b].is_aromatic) {
        partner = nb;
        bond = b;
      }
    }
    if (!candidate) continue;
    if (partner == SIZE_MAX) {
      matched = false;
      break;
    }
    chosen[chosen_count++] = bond;
    state[current] &= ~kCandidate;
    state[partner] &= ~kCandidate;
  }
  for (size_t atom : system) state[atom] = RunBits::None;
  if (!matched) return false;
  for (size_t i = 0; i < chosen_count; ++i) {
    set_double(rows.bonds[chosen[i]]);
  }
  return true;
}

}  // namespace

bool run_without_backtracking(KekulizeRows rows, rings::RingRow system, SearchScratch& sc,
                              std::span<const uint32_t> ranks) {
  if (ranks.empty()) return run_without_backtracking_in(rows, system, sc, RunOrder<true>{nullptr});
  return run_without_backtracking_in(rows, system, sc, RunOrder<false>{ranks.data()});
}

}  // namespace detail

std::expected<WorkerRun, KekulizeError> kekulize_worker(KekulizeRows rows, rings::RingRow system,
                                                        std::vector<uint8_t> candidates,
                                                        std::vector<uint8_t> bonds_added,
                                                        std::vector<size_t> done,
                                                        std::span<const uint32_t> ranks,
                                                        uint32_t max_backtracks) {
  using namespace detail;
  const size_t n = rows.atoms.size();
  const size_t m = rows.bonds.size();
  if (candidates.size() != n) {
    return std::unexpected(
        KekulizeError::MatchingStateLength{"double-bond candidates", n, candidates.size()});
  }
  if (bonds_added.size() != m) {
    return std::unexpected(KekulizeError::MatchingStateLength{"double bonds added", m, bonds_added.size()});
  }
  if (ranks.size() != n)
    return std::unexpected(KekulizeError::MatchingStateLength{"atom ranks", n, ranks.size()});
  SearchScratch scratch;
  scratch.size_for(n, m);
  std::vector<size_t> added;
  for (size_t b = 0; b < m; ++b) {
    if (bonds_added[b]) {
      scratch.added[b] = Flag::Set;
      added.push_back(b);
    }
  }
  std::vector<Flag> flags(n);
  for (size_t atom = 0; atom < n; ++atom) flags[atom] = flag_if(candidates[atom] != 0);
  WorkerRun run;
  auto ok =
      run_worker(rows, system, flags, added, done, ranks, max_backtracks, scratch, run.backtracks, true);
  if (!ok) return std::unexpected(std::move(ok).error());
  run.success = *ok;
  if (!run.success) {
    for (size_t atom : system) {
      if (is_set(flags[atom])) run.remaining.push_back(AtomId(atom));
    }
  }
  // Entries the run left as they were keep their given value.
  for (size_t atom = 0; atom < n; ++atom) {
    if (is_set(flags[atom]) != (candidates[atom] != 0)) candidates[atom] = is_set(flags[atom]) ? 1 : 0;
  }
  run.candidates = std::move(candidates);
  run.bonds_added.resize(m);
  for (size_t b = 0; b < m; ++b) run.bonds_added[b] = is_set(scratch.added[b]) ? 1 : 0;
  run.done = std::move(done);
  return run;
}

}  // namespace brevantis::kekulize
