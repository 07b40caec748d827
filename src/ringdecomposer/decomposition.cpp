/*
 * Fills, edits and compares the tables, prototype blocks and path lists that hold a component's
 * results. BoolTable keeps either a sorted key list or plain cells, and `take_cells` is the
 * one-way step from the first to the second. PrototypePool packs prototypes into blocks and hands
 * back slots that can be read only through their own pool. Comparisons therefore go by contents,
 * so that results stored differently can still be equal.
 */
#include "ringdecomposer/decomposition.hpp"

#include <algorithm>
#include <new>

namespace brevantis::ringdecomposer {

namespace {

// n × n cells, refusing sizes whose product would wrap or whose indices would
// not fit the 32-bit entries.
size_t square_cells(size_t n) {
  // UINT32_MAX itself is refused because it marks an absent entry. With a 64-bit size_t the first
  // test is enough; the division matters where size_t is narrower, and n != 0 keeps it from
  // dividing by zero.
  if (n >= UINT32_MAX || (n != 0 && n > SIZE_MAX / n)) throw std::bad_alloc();
  return n * n;
}

}  // namespace

OptionalIndexTable::OptionalIndexTable(size_t n) : n_(n), cells_(square_cells(n), kAbsent) {}

BoolTable::BoolTable(size_t n) : n_(n), cells_(square_cells(n), 0) {}

BoolTable BoolTable::all_false(size_t n) {
  BoolTable t;
  // Called only for its check: no cells are taken, but the keys and a later `take_cells` need n ×
  // n to be representable.
  square_cells(n);
  t.n_ = n;
  t.dense_ = false;
  return t;
}

BoolTable BoolTable::with_true_entries(size_t n, std::span<const std::pair<uint32_t, uint32_t>> entries) {
  BoolTable t = all_false(n);
  t.true_entries_.reserve(entries.size());
  for (const auto& [row, col] : entries) t.true_entries_.push_back(t.key(row, col));
  // `get` and `set` search by bisection and `operator==` compares lists directly, so keys must
  // ascend without repeats: for n = 4, (2,1), (0,3), (2,1) give 9, 3, 9 and end as 3, 9.
  std::ranges::sort(t.true_entries_);
  const auto repeated = std::ranges::unique(t.true_entries_);
  t.true_entries_.erase(repeated.begin(), repeated.end());
  return t;
}

void BoolTable::set(size_t row, size_t col, bool value) {
  if (dense_) {
    cells_[row * n_ + col] = value ? 1 : 0;
    return;
  }
  const uint64_t k = key(row, col);
  const auto at = std::ranges::lower_bound(true_entries_, k);
  const bool held = at != true_entries_.end() && *at == k;
  if (value && !held) true_entries_.insert(at, k);
  if (!value && held) true_entries_.erase(at);
}

void BoolTable::take_cells() {
  cells_.assign(square_cells(n_), 0);
  for (uint64_t k : true_entries_) cells_[k] = 1;
  // The swap frees the list's storage, which `clear` would keep. The list goes only after the
  // cells are filled, so a failed allocation leaves the table as it was.
  std::vector<uint64_t>().swap(true_entries_);
  dense_ = true;
}

bool BoolTable::operator==(const BoolTable& other) const {
  if (n_ != other.n_) return false;
  if (dense_ && other.dense_) return cells_ == other.cells_;
  if (!dense_ && !other.dense_) return true_entries_ == other.true_entries_;
  const BoolTable& listed = dense_ ? other : *this;
  const std::vector<uint8_t>& cells = dense_ ? cells_ : other.cells_;
  // Keys are cell indices in ascending order, so one cursor over the list keeps pace with the
  // cells: for n = 2, the list 1, 2 matches the cells 0, 1, 1, 0.
  size_t next = 0;
  for (size_t k = 0; k < cells.size(); ++k) {
    const bool listed_true = next < listed.true_entries_.size() && listed.true_entries_[next] == k;
    if (listed_true) ++next;
    if ((cells[k] != 0) != listed_true) return false;
  }
  return true;
}

PrototypeSlot PrototypePool::add_held(std::span<const RunPlace> places) {
  size_t runs = 0;
  size_t words = 0;
  for (RunPlace p : places) {
    if (run_count(p) == 0) continue;
    ++runs;
    words += run_count(p);
  }
  const size_t taken = runs + words;
  // A prototype is never split, as `view` reads its run places and words back to back. With 65000
  // of 65536 words used, a request for 600 opens a new block; one above kBlockWords gets a block
  // of its own size.
  if (blocks_.empty() || blocks_.back().size() + taken > std::max(blocks_.back().capacity(), kBlockWords)) {
    // The first block grows as a vector does, so that a small component
    // takes little; later ones are taken whole.
    blocks_.emplace_back();
    if (blocks_.size() > 1) blocks_.back().reserve(std::max(taken, kBlockWords));
  }
  std::vector<uint64_t>& block = blocks_.back();
  PrototypeSlot slot;
  // Noted before anything is pushed, so it points at the first run place: index 500 in block 1
  // becomes (1 << 32) | 500.
  slot.held = (uint64_t{blocks_.size() - 1} << 32) | block.size();
  slot.runs = static_cast<uint32_t>(runs);
  for (RunPlace p : places) {
    if (run_count(p) != 0) block.push_back(p);
  }
  block.resize(block.size() + words, 0);
  return slot;
}

PrototypeSlot PrototypePool::add_copy(const BitView& bits) {
  // `bits` may lie in this pool, whose last block the new slot can move.
  std::vector<RunPlace> places;
  std::vector<uint64_t> words;
  for (const BitView::WordRun run : bits.runs()) {
    places.push_back(run_place(run.first, run.words.size()));
    words.insert(words.end(), run.words.begin(), run.words.end());
  }
  PrototypeSlot slot = add(places);
  size_t next = 0;
  for (RunPlace p : places) {
    // The new words start at zero, so OR-ing stores them unchanged. Over at most 64 edges `add`
    // ignores the places and `held_word` leads to the word inside the slot.
    for (size_t i = 0; i < run_count(p); ++i) *held_word(slot, run_first(p) + i) |= words[next++];
  }
  return slot;
}

size_t PrototypePool::held_words() const {
  size_t words = 0;
  for (const std::vector<uint64_t>& block : blocks_) words += block.size();
  return words;
}

// Families are compared position by position, so order counts. Prototypes go through their pools'
// views, since equal ones may have different slots.
bool same_families(std::span<const RingCycleFamily> a, const PrototypePool& a_pool,
                   std::span<const RingCycleFamily> b, const PrototypePool& b_pool) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const RingCycleFamily& f = a[i];
    const RingCycleFamily& g = b[i];
    if (f.weight != g.weight || f.root != g.root || f.p != g.p || f.q != g.q || f.x != g.x ||
        f.relevant != g.relevant || a_pool.view(f.prototype) != b_pool.view(g.prototype))
      return false;
  }
  return true;
}

bool ComponentCore::operator==(const ComponentCore& other) const {
  return graph == other.graph && directed_paths == other.directed_paths &&
         same_families(cycle_families, prototypes, other.cycle_families, other.prototypes) &&
         prototype_counts == other.prototype_counts && relations == other.relations && urfs == other.urfs;
}

DirectedPaths::DirectedPaths(size_t n) : DirectedPaths(n, 4 * n, 4 * n) {}

DirectedPaths::DirectedPaths(size_t n, size_t lists, size_t entries) : DirectedPaths(n, lists, entries, n) {}

DirectedPaths::DirectedPaths(size_t n, size_t lists, size_t entries, size_t runs) : n_(n) {
  // The tables hold 32-bit positions.
  if (n >= UINT32_MAX) throw std::bad_alloc();
  // One more run where the last one ends.
  runs_.reserve(runs + 1);
  // Mostly every root lists something, each in a run of its own.
  root_runs_.reserve(std::min(n, runs) + 1);
  // The start of the first listing root's runs. `close_root` reads the last bound even before any
  // root has listed something, and `bound_runs_of` takes a size of one to mean just that.
  root_runs_.push_back(0);
  lists_.reserve(lists);
  lists_.reserve_values(entries);
}

// Looks up all n² lists rather than comparing runs, which may be split differently around the same
// lists. The order of predecessors within a list counts.
bool DirectedPaths::operator==(const DirectedPaths& other) const {
  if (n_ != other.n_) return false;
  for (size_t r = 0; r < n_; ++r) {
    for (size_t v = 0; v < n_; ++v) {
      if (!std::ranges::equal(list(r, v), other.list(r, v))) return false;
    }
  }
  return true;
}

}  // namespace brevantis::ringdecomposer
