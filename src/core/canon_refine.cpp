/*
 * Ranks the atoms of a graph by splitting classes of equal atoms until comparison finds no further
 * difference, then breaks the remaining ties on request. A class is a run of consecutive entries
 * in the order array: its number is the position where the run starts, its first atom holds its
 * length, and its other atoms hold 0. Classes waiting to be sorted sit on a linked stack, and
 * splitting one pushes the tied classes of the neighbours it affects. Later passes compare in
 * other modes, starting from the classes already found.
 */
#include "core/canon_refine.hpp"

#include <algorithm>
#include <optional>

#include "core/canon_compare.hpp"
#include "support/scratch_lease.hpp"

namespace brevantis::core::kekulize {
namespace {

// The two values must differ: the bottom atom of the stack links to kStackBottom and still has to
// be recognised as being on the stack.
constexpr int32_t kNotOnStack = -2;
constexpr int32_t kStackBottom = -1;

// The refiner's per-atom arrays. Each thread keeps one set from one ranking
// to the next, so that ranking many molecules does not allocate them anew;
// a set grown for a very large molecule is released afterwards.
struct RefineArrays {
  std::vector<uint32_t> count;
  std::vector<int32_t> next;
  std::vector<uint8_t> changed;
  // Indexed by class position, not by atom, as is the list of positions that goes with it.
  std::vector<uint8_t> touched;
  std::vector<uint32_t> touched_list;
  std::vector<uint32_t> scratch;
  std::vector<uint32_t> changed_before;
  std::vector<uint64_t> refreshed_at;
  std::vector<uint8_t> stale;
};

// Works on borrowed storage: the graph, settings, order and arrays must outlive it. While it
// exists, the graph's refresh records are views into those arrays.
class Refiner {
 public:
  Refiner(CanonGraph& graph, const AtomComparisonSettings& settings, std::vector<uint32_t>& order,
          RefineArrays& arrays)
      : graph_(graph),
        settings_(settings),
        n_(static_cast<uint32_t>(graph.atoms.size())),
        order_(order),
        count_(arrays.count),
        next_(arrays.next),
        changed_(arrays.changed),
        touched_(arrays.touched),
        touched_list_(arrays.touched_list),
        scratch_(arrays.scratch),
        changed_before_(arrays.changed_before) {
    count_.assign(n_, 0);
    next_.assign(n_, kNotOnStack);
    changed_.assign(n_, 1);
    touched_.assign(n_, 0);
    touched_list_.clear();
    scratch_.assign(n_, 0);
    // One entry longer than the atom count, because the prefix sums start with a zero.
    changed_before_.assign(n_ + 1, 0);
    arrays.refreshed_at.assign(n_, 0);
    arrays.stale.assign(n_, 1);
    graph_.refreshed_at = arrays.refreshed_at;
    graph_.stale = arrays.stale;
  }
  // A copy's destructor would clear the graph's views while the first refiner still needed them.
  Refiner(const Refiner&) = delete;
  Refiner& operator=(const Refiner&) = delete;
  ~Refiner() {
    // The arrays go back for reuse by another ranking, so the graph must not keep views into them.
    graph_.refreshed_at = {};
    graph_.stale = {};
  }

  // Starts with all atoms in one class at position 0 and runs the modes in a fixed order. Each
  // later mode can only split classes the earlier ones left tied, so it never reorders atoms
  // already told apart.
  std::expected<void, CanonicalRankError> run(bool break_ties, bool special_chirality) {
    order_.resize(n_);
    for (uint32_t a = 0; a < n_; ++a) {
      graph_.atoms[a].index = 0;
      order_[a] = a;
    }
    classes_changed();
    // With no atoms there is no first atom to hold the class length.
    if (n_ == 0) return {};
    count_[0] = n_;
    activate();
    if (auto r = refine(ComparisonMode::AtomInvariants); !r) return r;
    if (ties_remain() && special_chirality && settings_.chirality) {
      activate();
      if (auto r = refine(ComparisonMode::SpecialChirality); !r) return r;
    }
    if (needs_symmetry_pass()) {
      build_symmetry_lists(graph_);
      activate();
      if (auto r = refine(ComparisonMode::SpecialSymmetry); !r) return r;
    }
    if (break_ties) return break_all_ties();
    return {};
  }

 private:
  int32_t& index(uint32_t atom) { return graph_.atoms[atom].index; }

  // The atom must be the first of its class and not yet on the stack; a second push would
  // overwrite its link and lose the entries below it.
  void push(uint32_t atom) {
    next_[atom] = top_;
    top_ = static_cast<int32_t>(atom);
  }

  // Every change of a class, and every change of comparison mode, goes
  // through here so that neighbour records are refreshed when next compared.
  void classes_changed() { ++graph_.class_epoch; }

  // The atom's class changed: its neighbours need sorting and their records
  // refreshing.
  void class_moved(uint32_t atom) {
    classes_changed();
    for (uint32_t nb : graph_.neighbors(atom)) {
      changed_[nb] = 1;
      graph_.stale[nb] = 1;
    }
  }

  // Queues each class of two or more atoms by stepping from one first atom to the next. All atoms
  // are flagged as changed, because being equal in the previous mode says nothing about the next
  // one, and unflagged pairs are not compared at all.
  void activate() {
    std::fill(next_.begin(), next_.end(), kNotOnStack);
    top_ = kStackBottom;
    for (uint32_t pos = 0; pos < n_;) {
      const uint32_t a = order_[pos];
      if (count_[a] > 1) {
        push(a);
        pos += count_[a];
      } else {
        ++pos;
      }
    }
    std::fill(changed_.begin(), changed_.end(), 1);
  }

  // A length of 0 marks an atom that is not the first of its class, which only exists where a
  // class has at least two atoms.
  bool ties_remain() const {
    return std::any_of(order_.begin(), order_.end(), [&](uint32_t a) { return count_[a] == 0; });
  }

  // Asks for the symmetry pass only if ties remain, some tied class starts with an atom in two or
  // more rings, and classes of three or more hold over half of the ring atoms. Ten ring atoms in
  // classes of 4, 4 and 2, the pair lying in two rings, give 8 / 10 = 0.8 and qualify.
  bool needs_symmetry_pass() const {
    uint32_t ring_atoms = 0;
    uint64_t symmetric = 0;
    bool branching = false;
    for (uint32_t pos = 0; pos < n_; ++pos) {
      const uint32_t a = order_[pos];
      const CanonAtom& atom = graph_.atoms[a];
      if (atom.ring_count == 0) continue;
      ++ring_atoms;
      if (count_[a] >= 3) symmetric += count_[a];
      if (atom.ring_count >= 2 && count_[a] >= 2) branching = true;
    }
    if (!ties_remain() || ring_atoms == 0 || !branching) return false;
    return static_cast<float>(symmetric) / static_cast<float>(ring_atoms) > 0.5f;
  }

  // Marks the class positions of the atom's neighbours for re-sorting.
  void touch_neighbors(uint32_t atom) {
    for (uint32_t nb : graph_.neighbors(atom)) {
      const int32_t pos = graph_.atoms[nb].index;
      if (pos < 0 || static_cast<uint32_t>(pos) >= n_ || touched_[pos]) continue;
      touched_[pos] = 1;
      touched_list_.push_back(static_cast<uint32_t>(pos));
    }
  }

  // Pushes the touched classes in ascending position order; the list keeps
  // this linear in the touched positions rather than in the atom count.
  void push_touched() {
    std::sort(touched_list_.begin(), touched_list_.end());
    for (uint32_t pos : touched_list_) {
      const uint32_t q = order_[pos];
      // Singletons cannot split further, and a class already queued will be sorted with the new
      // neighbour data anyway.
      if (count_[q] > 1 && next_[q] == kNotOnStack) push(q);
      touched_[pos] = 0;
    }
    touched_list_.clear();
  }

  // Takes classes off the stack until none is left, sorting each into sub-classes and renumbering
  // them. The order and lengths stay consistent between rounds, so a later call can continue from
  // them.
  std::expected<void, CanonicalRankError> refine(ComparisonMode mode) {
    classes_changed();
    while (top_ != kStackBottom) {
      const auto p = static_cast<uint32_t>(top_);
      top_ = next_[p];
      next_[p] = kNotOnStack;
      const auto offset = static_cast<uint32_t>(index(p));
      const uint32_t len = count_[p];
      uint32_t* members = order_.data() + offset;
      if (auto r = hanoi_sort(members, len, mode); !r) return r;
      // Cleared before the renumbering below, which sets the flag again for members whose
      // neighbours move.
      for (uint32_t k = 0; k < len; ++k) changed_[members[k]] = 0;
      int32_t start = static_cast<int32_t>(offset);
      // The first sub-class keeps its old number, so its atoms need no update. For a run at
      // position 4 with lengths 2, 0, 1, 3, 0, 0 the numbers become 4, 4, 6, 7, 7, 7.
      for (uint32_t k = count_[members[0]]; k < len; ++k) {
        const uint32_t a = members[k];
        if (count_[a] != 0) start = static_cast<int32_t>(offset + k);
        index(a) = start;
        class_moved(a);
      }
      // Done in a second loop because neighbours can be in this same run: their positions are
      // right only once the whole run is renumbered.
      for (uint32_t k = count_[members[0]]; k < len; ++k) touch_neighbors(members[k]);
      push_touched();
    }
    return {};
  }

  // The sort keeps the first comparison error aside and unwinds, so that its
  // recursion passes plain values.
  std::strong_ordering compare(uint32_t a, uint32_t b, ComparisonMode mode) {
    // Two members of one class with no neighbour changed since their last sort are still equal, so
    // the costly comparison is skipped.
    if (!changed_[a] && !changed_[b]) return std::strong_ordering::equal;
    if (mode == ComparisonMode::AtomInvariants && graph_.packed_invariants) {
      return compare_packed_invariants(graph_, a, b, settings_);
    }
    auto c = compare_canon_atoms(graph_, a, b, mode, settings_);
    if (c) return *c;
    sort_error_.emplace(std::move(c).error());
    // Only a filler value; callers test `sort_error_` before they use the result.
    return std::strong_ordering::equal;
  }

  std::expected<void, CanonicalRankError> hanoi_sort(uint32_t* run, uint32_t len, ComparisonMode mode) {
    if (scratch_.size() < len) return std::unexpected(CanonicalRankError::HanoiScratchTooSmall{});
    // Changed members before each position, taken before anything moves: a
    // stretch without any is one class already, whatever its length.
    changed_before_[0] = 0;
    for (uint32_t k = 0; k < len; ++k) changed_before_[k + 1] = changed_before_[k] + changed_[run[k]];
    const bool in_scratch = hanoi(run, scratch_.data(), 0, len, mode);
    if (sort_error_) {
      CanonicalRankError e = std::move(*sort_error_);
      sort_error_.reset();
      return std::unexpected(std::move(e));
    }
    // The merges swap buffers, so the sorted run may end in the scratch array and has to be
    // brought back into the order.
    if (in_scratch) std::copy(scratch_.data(), scratch_.data() + len, run);
    return {};
  }

  // Sorts `base[0..len)` into sub-classes; returns whether the result ended
  // in `temp`. Recursion depth is logarithmic in the run length.
  bool hanoi(uint32_t* base, uint32_t* temp, uint32_t first, uint32_t len, ComparisonMode mode) {
    if (len == 1) {
      count_[base[0]] = 1;
      return false;
    }
    // Unchanged members all compare equal, so sorting them would keep their
    // order and make them one class: do that directly. This keeps a long run
    // with a few changed members (tie breaking around a large ring) from
    // costing a full sort each time.
    if (changed_before_[first + len] == changed_before_[first]) {
      count_[base[0]] = len;
      for (uint32_t k = 1; k < len; ++k) count_[base[k]] = 0;
      return false;
    }
    if (len == 2) {
      const uint32_t a = base[0];
      const uint32_t b = base[1];
      const std::strong_ordering c = compare(a, b, mode);
      if (sort_error_) return false;
      if (c == 0) {
        count_[a] = 2;
        count_[b] = 0;
      } else {
        count_[a] = 1;
        count_[b] = 1;
        if (c > 0) std::swap(base[0], base[1]);
      }
      return false;
    }
    // Each half may end in either buffer. The output goes to the buffer that does not hold the
    // left half; if the right half is there too, it starts n1 entries in, so writing l + r entries
    // never passes the unread ones at n1 + r.
    const uint32_t n1 = len / 2;
    const uint32_t n2 = len - n1;
    const bool s1 = hanoi(base, temp, first, n1, mode);
    if (sort_error_) return false;
    const bool s2 = hanoi(base + n1, temp + n1, first + n1, n2, mode);
    if (sort_error_) return false;
    uint32_t* left = s1 ? temp : base;
    uint32_t* right = s2 ? temp + n1 : base + n1;
    uint32_t* out = s1 ? base : temp;
    const bool result_in_temp = !s1;
    uint32_t l = 0;
    uint32_t r = 0;
    while (l < n1 && r < n2) {
      const uint32_t la = left[l];
      const uint32_t ra = right[r];
      const std::strong_ordering c = compare(la, ra, mode);
      if (sort_error_) return false;
      // Only the first atoms are compared, as each stands for its whole sub-class. Equal ones join
      // with the left atoms in front, which keeps the sort stable; tie breaking relies on that.
      if (c == 0) {
        const uint32_t lc = count_[la];
        const uint32_t rc = count_[ra];
        count_[la] = lc + rc;
        count_[ra] = 0;
        for (uint32_t k = 0; k < lc; ++k) *out++ = left[l++];
        for (uint32_t k = 0; k < rc; ++k) *out++ = right[r++];
      } else if (c < 0) {
        const uint32_t lc = count_[la];
        for (uint32_t k = 0; k < lc; ++k) *out++ = left[l++];
      } else {
        const uint32_t rc = count_[ra];
        for (uint32_t k = 0; k < rc; ++k) *out++ = right[r++];
      }
    }
    while (l < n1) *out++ = left[l++];
    while (r < n2) *out++ = right[r++];
    return result_in_temp;
  }

  // Splits the remaining ties one atom at a time, refining after each split so that its effect
  // spreads to the neighbours before another arbitrary choice is made.
  std::expected<void, CanonicalRankError> break_all_ties() {
    for (uint32_t f = 0; f < n_;) {
      const uint32_t p = order_[f];
      if (count_[p] < 2) {
        ++f;
        continue;
      }
      const int32_t old = index(p);
      while (count_[p] > 1) {
        // The last atom of the class becomes a class of its own: from a class of three at position
        // 5, the atom at position 7 gets number 7 and two stay at 5.
        const uint32_t pos = static_cast<uint32_t>(index(p)) + count_[p] - 1;
        const uint32_t q = order_[pos];
        index(q) = static_cast<int32_t>(pos);
        class_moved(q);
        count_[p] -= 1;
        count_[q] = 1;
        // An atom without neighbours affects no other class, so there is nothing to refine.
        if (graph_.atoms[q].degree == 0) continue;
        touch_neighbors(q);
        push_touched();
        if (auto r = refine(ComparisonMode::AtomInvariants); !r) return r;
      }
      // Since the sort is stable, an atom that keeps its number is still first in its class, now
      // alone, and the scan can go on. If it moved, other atoms took its place and may be tied, so
      // the scan steps back.
      if (index(p) == old) {
        ++f;
      } else if (f > 0) {
        --f;
      }
    }
    return {};
  }

  CanonGraph& graph_;
  const AtomComparisonSettings& settings_;
  uint32_t n_;
  std::vector<uint32_t>& order_;
  std::vector<uint32_t>& count_;
  std::vector<int32_t>& next_;
  std::vector<uint8_t>& changed_;
  std::vector<uint8_t>& touched_;
  std::vector<uint32_t>& touched_list_;
  std::vector<uint32_t>& scratch_;
  std::vector<uint32_t>& changed_before_;
  std::optional<CanonicalRankError> sort_error_;
  int32_t top_ = kStackBottom;
};

}  // namespace

std::expected<void, CanonicalRankError> rank_with_comparator(CanonGraph& graph, bool break_ties,
                                                             bool special_chirality,
                                                             const AtomComparisonSettings& settings,
                                                             std::vector<uint32_t>& order) {
  // Declared before the refiner, so the refiner is destroyed first and detaches the graph while
  // the arrays are still held.
  ScratchLease<RefineArrays> lease(graph.atoms.size());
  Refiner refiner(graph, settings, order, lease.get());
  pack_invariants(graph, settings);
  auto result = refiner.run(break_ties, special_chirality);
  // The packed keys belong to these settings only.
  graph.packed_invariants = false;
  return result;
}

// Walks outward from each ring atom level by level and records two lists, with -1 closing each
// level: the number of atoms newly reached, and the sorted counts of contacts with them. For a
// plain six-membered ring the first list is 2, -1, 2, -1, 1, -1, 0, -1, the last level being the
// empty one that ends the walk.
void build_symmetry_lists(CanonGraph& graph) {
  const auto n = static_cast<uint32_t>(graph.atoms.size());
  std::vector<uint8_t> visited(n, 0);
  std::vector<uint8_t> last_level(n, 0);
  std::vector<uint8_t> current_level(n, 0);
  std::vector<uint32_t> revisits(n, 0);
  std::vector<uint32_t> counted;     // atoms in the order their counter first rose
  std::vector<uint32_t> seen;        // every atom marked in this walk, to clear after it
  std::vector<uint32_t> last_atoms;  // atoms holding the last-level mark
  std::vector<uint32_t> queue;
  std::vector<uint32_t> fresh;
  std::vector<int32_t> levels;
  for (uint32_t r = 0; r < n; ++r) {
    CanonAtom& root = graph.atoms[r];
    root.neighbor_numbers.clear();
    root.revisited_neighbors.clear();
    if (root.ring_count == 0) continue;
    std::vector<int32_t> revisited;
    queue.assign(1, r);
    while (!queue.empty()) {
      fresh.clear();
      for (uint32_t u : queue) {
        // Atoms outside rings are counted when reached but not walked through, so the walk stays
        // within linked ring atoms and their direct substituents.
        if (graph.atoms[u].ring_count == 0) continue;
        if (!visited[u]) seen.push_back(u);
        visited[u] = 1;
        if (!last_level[u]) last_atoms.push_back(u);
        last_level[u] = 1;
        for (uint32_t v : graph.neighbors(u)) {
          if (visited[v]) continue;
          visited[v] = 1;
          seen.push_back(v);
          current_level[v] = 1;
          fresh.push_back(v);
        }
      }
      for (uint32_t c : fresh) {
        for (uint32_t w : graph.neighbors(c)) {
          // A contact counts for atoms of the previous level and of the new one. In a
          // three-membered ring the root gets 2 and the two new atoms, being bonded, get 1 each,
          // recorded as 1, 1, 2.
          if (!current_level[w] && !last_level[w]) continue;
          if (revisits[w]++ == 0) counted.push_back(w);
        }
      }
      for (uint32_t a : last_atoms) last_level[a] = 0;
      last_atoms.clear();
      for (uint32_t c : fresh) {
        last_level[c] = 1;
        last_atoms.push_back(c);
        current_level[c] = 0;
      }
      levels.clear();
      for (uint32_t a : counted) {
        levels.push_back(static_cast<int32_t>(revisits[a]));
        revisits[a] = 0;
      }
      counted.clear();
      // Sorting removes the influence of the order in which neighbours are stored, so equivalent
      // atoms get equal lists.
      std::sort(levels.begin(), levels.end());
      if (revisited.capacity() < revisited.size() + levels.size() + 1) {
        // Space grows in whole thousands: adding 3 counts and the closing -1 asks for 1000 more
        // entries.
        revisited.reserve(revisited.capacity() + 1000 * ((levels.size() + 1) / 1000 + 1));
      }
      revisited.insert(revisited.end(), levels.begin(), levels.end());
      revisited.push_back(-1);
      root.neighbor_numbers.push_back(static_cast<int32_t>(fresh.size()));
      root.neighbor_numbers.push_back(-1);
      queue.swap(fresh);
    }
    root.revisited_neighbors = std::move(revisited);
    // Clearing only the atoms reached keeps the cost per root tied to its ring system and not to
    // the whole graph.
    for (uint32_t a : seen) {
      visited[a] = 0;
      current_level[a] = 0;
    }
    seen.clear();
    for (uint32_t a : last_atoms) last_level[a] = 0;
    last_atoms.clear();
  }
}

}  // namespace brevantis::core::kekulize
