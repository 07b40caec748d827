#include "ringdecomposer/shortest_paths.hpp"

#include <algorithm>
#include <array>
#include <new>
#include <numeric>
#include <span>
#include <utility>

#include "diagnostics/fatal.hpp"
#include "ringdecomposer/local_adjacency.hpp"
#include "scratch/scratch_lease.hpp"

namespace brevantis::ringdecomposer {

namespace {

// The predecessor tree of one root over Vr: each node's step toward the root
// (the node and the edge) and its branch, the first step out of the root.
// The chains of a and b toward r share only r exactly when their lowest
// common ancestor is r, that is when their branches differ; labelling the
// branches once per root makes that test constant time.
//
// In a large component the chains are long and many families of one root
// share most of theirs (a fused ladder has a family for nearly every run of
// consecutive rings, its chains running the length of the run). There the
// families of a root are found first, each with its closing edges and the
// run of words its chains cover, and their chains are filled in afterwards by
// one walk down the root's tree, which holds the current node's chain as
// words: every family takes the words of the chain of p and of q as the walk
// passes them, so no chain is ever copied or walked for a family.
// The words a chain touches, as at most kChainRuns runs [lo, hi) ascending
// and apart, `count` of them: one for the chain bonds of a written ring
// system and one for each label its ring closures use along the chain, so
// that a ladder written with two labels keeps three. Word places are below
// 2^26 in a component of fewer than 2^32 edges.
constexpr size_t kChainRuns = 4;
struct ChainRuns {
  std::array<std::pair<uint32_t, uint32_t>, kChainRuns> runs{};
  uint32_t count = 0;
};

// Runs closer than this many words are one run.
constexpr size_t kRunGap = 2;

// Joins runs that overlap or lie within kRunGap words of each other, in
// ascending runs[0, count); returns the runs left.
size_t join_near(std::pair<uint32_t, uint32_t>* runs, size_t count) {
  size_t joined = 0;
  for (size_t i = 0; i < count; ++i) {
    if (joined > 0 && runs[i].first <= runs[joined - 1].second + kRunGap) {
      runs[joined - 1].second = std::max(runs[joined - 1].second, runs[i].second);
    } else {
      runs[joined++] = runs[i];
    }
  }
  return joined;
}

// Takes word k, outside the runs, into them. When a new run would pass
// kChainRuns, the two closest runs join.
void take_word(ChainRuns& r, uint32_t k) {
  std::array<std::pair<uint32_t, uint32_t>, kChainRuns + 1> all;
  size_t count = 0;
  bool placed = false;
  for (uint32_t i = 0; i < r.count; ++i) {
    if (!placed && k < r.runs[i].first) {
      all[count++] = {k, k + 1};
      placed = true;
    }
    all[count++] = r.runs[i];
  }
  if (!placed) all[count++] = {k, k + 1};
  count = join_near(all.data(), count);
  while (count > kChainRuns) {
    size_t closest = 0;
    for (size_t i = 1; i + 1 < count; ++i) {
      if (all[i + 1].first - all[i].second < all[closest + 1].first - all[closest].second) closest = i;
    }
    all[closest].second = all[closest + 1].second;
    --count;
    for (size_t i = closest + 1; i < count; ++i) all[i] = all[i + 1];
  }
  r.count = static_cast<uint32_t>(count);
  std::copy_n(all.begin(), count, r.runs.begin());
}

// Whether word k lies in the runs.
bool holds_word(const ChainRuns& r, uint32_t k) {
  for (uint32_t i = 0; i < r.count; ++i) {
    if (k - r.runs[i].first < r.runs[i].second - r.runs[i].first) return true;
  }
  return false;
}

// The fewest runs covering the given ones (empty ones ignored): runs that
// overlap or lie near each other join. Returns the runs left, at the front
// of `runs`, ascending.
size_t covering(std::span<std::pair<uint32_t, uint32_t>> runs) {
  size_t count = 0;
  for (const auto& run : runs) {
    if (run.first != run.second) runs[count++] = run;
  }
  // At most 2 kChainRuns + 2 runs: an insertion sort.
  for (size_t i = 1; i < count; ++i) {
    for (size_t j = i; j > 0 && runs[j] < runs[j - 1]; --j) std::swap(runs[j], runs[j - 1]);
  }
  return join_near(runs.data(), count);
}

// The runs covering the chains of a family's two ends and the words w1 and
// w2 of its closing edges, at the front of `out` (room for 2 kChainRuns + 2),
// ascending; returns their count. The chains' runs come in order, so they
// merge as they are taken; the closing words mostly lie in them already.
size_t prototype_runs(const ChainRuns& ra, const ChainRuns& rb, uint32_t w1, uint32_t w2,
                      std::pair<uint32_t, uint32_t>* out) {
  size_t count = 0;
  const auto take = [&](std::pair<uint32_t, uint32_t> run) {
    if (count > 0 && run.first <= out[count - 1].second + kRunGap) {
      out[count - 1].second = std::max(out[count - 1].second, run.second);
    } else {
      out[count++] = run;
    }
  };
  uint32_t i = 0;
  uint32_t j = 0;
  while (i < ra.count || j < rb.count) {
    if (j == rb.count || (i < ra.count && ra.runs[i].first <= rb.runs[j].first)) {
      take(ra.runs[i++]);
    } else {
      take(rb.runs[j++]);
    }
  }
  for (const uint32_t w : {w1, w2}) {
    bool held = false;
    for (size_t k = 0; k < count && !held; ++k) held = w - out[k].first < out[k].second - out[k].first;
    if (held) continue;
    out[count++] = {w, w + 1};
    count = covering(std::span(out, count));
  }
  return count;
}

// One root's rows of the shortest-path tables: each node's predecessor and
// distance toward the root (kAbsent where none), whether it lies in Vr, and
// the edge to its predecessor for the nodes of Vr (null when not recorded),
// with the nodes of Vr ascending. The family search of a root reads no other
// root's rows, and of them only the cells of Vr.
struct RootRows {
  const uint32_t* pred;
  const uint32_t* dist;
  const uint8_t* reach;
  const uint32_t* steps;
  std::span<const uint32_t> members;
};

class RootTree {
 public:
  // Components with more edges than this fill their chains by the walk.
  static constexpr size_t kChainWordsFrom = 128;

  void resize(size_t n, size_t m) {
    branch_.assign(n, 0);
    step_edge_.assign(n, 0);
    order_.resize(n);
    position_.resize(n);
    start_.resize(n + 1);
    words_ = m > kChainWordsFrom ? (m + 63) / 64 : 0;
    if (words_ != 0) {
      runs_of_.resize(n);
      child_start_.resize(n + 2);
      children_.resize(n);
      ends_start_.resize(n + 1);
      chain_.assign(words_, 0);
    }
  }

  size_t held_bytes() const {
    const size_t narrow = branch_.capacity() + order_.capacity() + position_.capacity() + start_.capacity() +
                          step_edge_.capacity() + runs_of_.capacity() +
                          (sizeof(ChainRuns) / sizeof(uint32_t)) * run_sets_.capacity() +
                          child_start_.capacity() + children_.capacity() + ends_start_.capacity() +
                          ends_.capacity();
    const size_t wide = chain_.capacity();
    return narrow * sizeof(uint32_t) + wide * sizeof(size_t) + walk_.capacity() * sizeof(walk_[0]);
  }

  bool walks_chains() const { return words_ != 0; }

  void build(size_t r, const RingGraph& graph, const RootRows& rows) {
    root_ = r;
    members_ = rows.members.size();
    run_sets_.clear();
    if (members_ == 0) return;
    const uint32_t* const dist = rows.dist;
    const uint32_t* const pred = rows.pred;
    const uint32_t* const steps = rows.steps;
    uint32_t* const start = start_.data();
    uint32_t* const order = order_.data();
    // Nodes of Vr by ascending distance (a counting sort), so that every
    // node's predecessor is labelled before the node itself. Distances
    // inside a component stay below its node count.
    size_t far = 0;
    for (size_t v : rows.members) far = std::max<size_t>(far, dist[v]);
    std::fill_n(start, far + 2, 0);
    for (size_t v : rows.members) ++start[dist[v] + 1];
    for (size_t d = 1; d <= far + 1; ++d) start[d] += start[d - 1];
    for (size_t v : rows.members) order[start[dist[v]]++] = static_cast<uint32_t>(v);
    for (size_t i = 0; i < members_; ++i) {
      const size_t v = order[i];
      position_[v] = static_cast<uint32_t>(i);
      if (pred[v] == OptionalIndexTable::kAbsent) fatal("ring decomposer: node of Vr without a predecessor");
      const size_t u = pred[v];
      if (steps != nullptr) {
        step_edge_[v] = steps[v];
      } else {
        std::optional<size_t> e = graph.find_edge(v, u);
        if (!e) fatal("ring decomposer: shortest-path chain step is not an edge");
        step_edge_[v] = static_cast<uint32_t>(*e);
      }
      branch_[v] = u == r ? static_cast<uint32_t>(v) : branch_[u];
      if (words_ != 0) take_step(v, u);
    }
  }

  bool only_at_root(size_t a, size_t b) const { return branch_[a] != branch_[b]; }

  // The prototype of a family with chains from a and from b back to the
  // root, closed by the edges e1 and e2 (e2 = e1 for an odd family), taken
  // in `pool`. When the tree walks chains, only the closing edges are set
  // here and `fill_chains` adds the chains.
  PrototypeSlot prototype(size_t a, size_t b, size_t e1, size_t e2, const uint32_t* pred,
                          PrototypePool& pool) const {
    if (words_ == 0) {
      PrototypeSlot out = pool.add(0, (pool.edge_count() + 63) / 64);
      mark_chain(a, pred, out, pool);
      mark_chain(b, pred, out, pool);
      pool.set(out, e1);
      pool.set(out, e2);
      return out;
    }
    const ChainRuns& ra = run_sets_[runs_of_[a]];
    const ChainRuns& rb = run_sets_[runs_of_[b]];
    const auto w1 = static_cast<uint32_t>(e1 / 64);
    const auto w2 = static_cast<uint32_t>(e2 / 64);
    std::array<std::pair<uint32_t, uint32_t>, 2 * kChainRuns + 2> runs;
    const size_t count = prototype_runs(ra, rb, w1, w2, runs.data());
    std::array<RunPlace, 2 * kChainRuns + 2> places;
    for (size_t i = 0; i < count; ++i) places[i] = run_place(runs[i].first, runs[i].second - runs[i].first);
    PrototypeSlot out = pool.add(std::span(places.data(), count));
    pool.set(out, e1);
    pool.set(out, e2);
    return out;
  }

  // Adds to each family of this root (found with `prototype`) the edges of
  // its two chains, by one depth-first walk of the root's tree.
  void fill_chains(std::span<RingCycleFamily> families, const uint32_t* pred, PrototypePool& pool) {
    if (families.empty() || members_ == 0) return;
    // Tree nodes by their places in `order_`, the root at place `members_`;
    // the children of every tree node in the order of ascending distance, as
    // compressed rows.
    const size_t k = members_;
    std::fill_n(child_start_.begin(), k + 2, 0);
    const auto parent_slot = [&](size_t v) {
      const size_t u = pred[v];
      return u == root_ ? k : position_[u];
    };
    for (size_t i = 0; i < k; ++i) ++child_start_[parent_slot(order_[i]) + 1];
    for (size_t i = 1; i <= k + 1; ++i) child_start_[i] += child_start_[i - 1];
    for (size_t i = 0; i < k; ++i)
      children_[child_start_[parent_slot(order_[i])]++] = static_cast<uint32_t>(i);
    for (size_t i = k + 2; i-- > 1;) child_start_[i] = child_start_[i - 1];
    child_start_[0] = 0;
    // The families ending at each node (every family twice: at p and at q).
    std::fill_n(ends_start_.begin(), k + 1, 0);
    for (const RingCycleFamily& f : families) {
      ++ends_start_[position_[f.p] + 1];
      ++ends_start_[position_[f.q] + 1];
    }
    for (size_t i = 1; i <= k; ++i) ends_start_[i] += ends_start_[i - 1];
    if (2 * families.size() >= UINT32_MAX) throw std::bad_alloc();
    ends_.resize(2 * families.size());
    for (size_t i = 0; i < families.size(); ++i) {
      ends_[ends_start_[position_[families[i].p]]++] = static_cast<uint32_t>(i);
      ends_[ends_start_[position_[families[i].q]]++] = static_cast<uint32_t>(i);
    }
    for (size_t i = k + 1; i-- > 1;) ends_start_[i] = ends_start_[i - 1];
    ends_start_[0] = 0;

    // The walk: `chain_` holds the chain of the node on top of the stack.
    uint64_t* const chain = chain_.data();
    walk_.clear();
    walk_.push_back({k, child_start_[k]});
    while (!walk_.empty()) {
      WalkFrame& top = walk_.back();
      const size_t at = top.node;
      if (top.next_child == child_start_[at + 1]) {
        if (at != k) {
          const size_t e = step_edge_[order_[at]];
          chain[e / 64] &= ~(uint64_t{1} << (e % 64));
        }
        walk_.pop_back();
        continue;
      }
      const size_t i = children_[top.next_child++];
      const size_t v = order_[i];
      chain[step_edge_[v] / 64] |= uint64_t{1} << (step_edge_[v] % 64);
      const ChainRuns& runs = run_sets_[runs_of_[v]];
      for (size_t e = ends_start_[i]; e < ends_start_[i + 1]; ++e) {
        // Each run of the chain lies within one run of the prototype.
        PrototypeSlot& prototype = families[ends_[e]].prototype;
        for (uint32_t k = 0; k < runs.count; ++k) {
          const auto [lo, hi] = runs.runs[k];
          or_words(pool.held_word(prototype, lo), chain + lo, hi - lo);
        }
      }
      walk_.push_back({i, child_start_[i]});
    }
  }

 private:
  // The prototype's words and the walk's chain never overlap; saying so lets
  // the loop run on whole vector registers.
  static void or_words(uint64_t* __restrict out, const uint64_t* __restrict in, size_t count) {
    for (size_t i = 0; i < count; ++i) out[i] |= in[i];
  }

  struct WalkFrame {
    size_t node;        // position in `order_`; `members_` stands for the root
    size_t next_child;  // position in `children_`
  };

  // The runs of v's chain: its predecessor u's with v's step edge.
  void take_step(size_t v, size_t u) {
    const auto k = static_cast<uint32_t>(step_edge_[v] / 64);
    if (u != root_ && holds_word(run_sets_[runs_of_[u]], k)) {
      runs_of_[v] = runs_of_[u];
      return;
    }
    ChainRuns runs = u == root_ ? ChainRuns{} : run_sets_[runs_of_[u]];
    take_word(runs, k);
    // Fewer sets than nodes of Vr, whose count fits 32 bits.
    runs_of_[v] = static_cast<uint32_t>(run_sets_.size());
    run_sets_.push_back(runs);
  }

  void mark_chain(size_t v, const uint32_t* pred, PrototypeSlot& prototype, PrototypePool& pool) const {
    while (v != root_) {
      pool.set(prototype, step_edge_[v]);
      v = pred[v];
    }
  }

  size_t root_ = 0;
  size_t members_ = 0;  // nodes of Vr
  // Node, edge and place numbers, below 2^32 in a component (checked where
  // components are made).
  std::vector<uint32_t> branch_;
  std::vector<uint32_t> step_edge_;
  std::vector<uint32_t> order_;     // Vr by ascending distance
  std::vector<uint32_t> position_;  // each node of Vr's place in `order_`
  std::vector<uint32_t> start_;
  size_t words_ = 0;  // words per chain; 0 when chains are walked per family
  // The words each node's chain touches: the place of its runs in
  // `run_sets_`, shared with its predecessor's chain when its own step lies
  // in their words, as nearly every step does.
  std::vector<uint32_t> runs_of_;
  std::vector<ChainRuns> run_sets_;
  std::vector<uint32_t> child_start_;
  std::vector<uint32_t> children_;
  // In 32 bits, as the families ending at a root's nodes, twice each, must
  // be.
  std::vector<uint32_t> ends_start_;
  std::vector<uint32_t> ends_;
  std::vector<uint64_t> chain_;
  std::vector<WalkFrame> walk_;
};

struct TableScratch {
  // The nodes the restricted search reached, in the order found (the root
  // first), and the queue of the full search. Node numbers, and stamps
  // counting two searches per root at most, stay below 2^32.
  std::vector<uint32_t> reached;
  size_t reached_count = 0;
  std::vector<uint32_t> queue;
  std::vector<uint32_t> discovered;
  uint32_t stamp = 0;

  void prepare(size_t n) {
    reached.resize(n);
    reached_count = 0;
    queue.resize(n);
    discovered.assign(n, 0);
    stamp = 0;
  }
};

// The writable rows of one root.
struct RootCells {
  uint32_t* pred;
  uint32_t* dist;
  uint8_t* reach;
  uint32_t* steps;
};

// The breadth-first search from r only through nodes ordered before r: the
// candidates for Vr, each with its distance, predecessor and step edge, and
// marked reachable. Cells of nodes it does not reach are left as they are.
// Nodes farther than `depth` are not reached.
void restricted_search(size_t r, const ComponentOrder& order, RootCells cells, TableScratch& s,
                       uint32_t depth = UINT32_MAX) {
  // Raw pointers: the byte stores into `reach` could otherwise alias every
  // vector's bookkeeping and force reloads.
  uint32_t* const queue = s.reached.data();
  uint32_t* const discovered = s.discovered.data();
  const uint32_t* const rank = order.rank.data();
  const uint32_t* const offsets = order.adjacency.rows.offsets().data();
  const LocalNeighbor* const entries = order.adjacency.rows.values().data();
  const size_t rank_r = rank[r];
  cells.dist[r] = 0;
  cells.pred[r] = static_cast<uint32_t>(r);
  discovered[r] = ++s.stamp;
  size_t head = 0;
  size_t tail = 0;
  queue[tail++] = static_cast<uint32_t>(r);
  while (head < tail) {
    const size_t u = queue[head++];
    if (cells.dist[u] >= depth) break;
    const uint32_t du = cells.dist[u] + 1;
    for (size_t k = offsets[u]; k < offsets[u + 1]; ++k) {
      const size_t z = entries[k].node;
      if (rank[z] >= rank_r || discovered[z] == s.stamp) continue;
      cells.pred[z] = static_cast<uint32_t>(u);
      cells.steps[z] = static_cast<uint32_t>(entries[k].edge);
      cells.dist[z] = du;
      discovered[z] = s.stamp;
      queue[tail++] = static_cast<uint32_t>(z);
      cells.reach[z] = 1;
    }
  }
  s.reached_count = tail;
}

// Calls `visit(z, u, level)` for every node z other than r as the full
// breadth-first search from r first finds it, from u at `level` steps, for
// levels below `below`. Discovery follows the adjacency alone, whatever the
// rows hold.
template <class Visit>
void full_search(size_t r, const ComponentOrder& order, uint32_t below, TableScratch& s, Visit&& visit) {
  uint32_t* const queue = s.queue.data();
  uint32_t* const discovered = s.discovered.data();
  const uint32_t* const offsets = order.adjacency.rows.offsets().data();
  const LocalNeighbor* const entries = order.adjacency.rows.values().data();
  discovered[r] = ++s.stamp;
  size_t head = 0;
  size_t tail = 0;
  queue[tail++] = static_cast<uint32_t>(r);
  // The queue holds one level after another; `level_end` closes the one
  // being expanded.
  uint32_t level = 1;
  size_t level_end = tail;
  while (head < tail && level < below) {
    const size_t u = queue[head++];
    for (size_t k = offsets[u]; k < offsets[u + 1]; ++k) {
      const size_t z = entries[k].node;
      if (discovered[z] == s.stamp) continue;
      discovered[z] = s.stamp;
      queue[tail++] = static_cast<uint32_t>(z);
      visit(z, u, level);
    }
    if (head == level_end) {
      ++level;
      level_end = tail;
    }
  }
}

// Takes out of Vr every candidate the full search finds closer than the
// restricted search did. Candidates lie at most the last one's distance
// away, so the full search ends below it.
void drop_shortcut_nodes(size_t r, const ComponentOrder& order, RootCells cells, TableScratch& s) {
  const uint32_t farthest = cells.dist[s.reached[s.reached_count - 1]];
  full_search(r, order, farthest, s, [&](size_t z, size_t, uint32_t level) {
    if (cells.reach[z] != 0 && cells.dist[z] > level) cells.reach[z] = 0;
  });
}

// Root r's rows of the tables: Vr and its steps from the two searches, and
// every other node's true distance with its predecessor on the full search.
// A node keeps its restricted-search predecessor exactly while it stays in
// Vr, and only Vr's steps are read, so the recorded edges hold for them.
void table_rows(size_t r, const ComponentOrder& order, RootCells cells, TableScratch& s) {
  restricted_search(r, order, cells, s);
  // One full search both takes out of Vr the candidates it finds closer and
  // gives every node outside Vr its distance and predecessor.
  full_search(r, order, UINT32_MAX, s, [&](size_t z, size_t u, uint32_t level) {
    if (cells.reach[z] != 0 && cells.dist[z] <= level) return;
    cells.reach[z] = 0;
    cells.pred[z] = static_cast<uint32_t>(u);
    cells.dist[z] = level;
  });
}

// One root's rows held only while its families are searched, so that no
// table of all roots is ever built. Only the cells of Vr are valid, which
// are all the search reads; a root clears the marks of the one before.
struct RowScratch {
  TableScratch search;
  std::vector<uint32_t> pred;
  std::vector<uint32_t> dist;
  std::vector<uint8_t> reach;
  std::vector<uint32_t> steps;
  std::vector<uint32_t> members;

  void prepare(size_t n) {
    search.prepare(n);
    pred.resize(n);
    dist.resize(n);
    reach.assign(n, 0);
    steps.resize(n);
  }
  RootRows fill(size_t r, const ComponentOrder& order, uint32_t depth) {
    for (size_t i = 0; i < search.reached_count; ++i) reach[search.reached[i]] = 0;
    const RootCells cells{pred.data(), dist.data(), reach.data(), steps.data()};
    restricted_search(r, order, cells, search, depth);
    drop_shortcut_nodes(r, order, cells, search);
    // Vr is what the restricted search reached and kept, past the root.
    members.clear();
    for (size_t i = 1; i < search.reached_count; ++i) {
      if (reach[search.reached[i]] != 0) members.push_back(search.reached[i]);
    }
    std::ranges::sort(members);
    return {pred.data(), dist.data(), reach.data(), steps.data(), members};
  }
  size_t held_bytes() const {
    return (members.capacity() + search.reached.capacity() + search.queue.capacity() +
            search.discovered.capacity() + pred.capacity() + dist.capacity() + steps.capacity()) *
               sizeof(uint32_t) +
           reach.capacity();
  }
};

struct FamilyScratch {
  RootTree tree;
  std::vector<LocalNeighbor> preds;  // a node's predecessors toward the root
  std::vector<uint32_t> preds_begin;
  std::vector<uint32_t> preds_end;
  std::vector<uint8_t> lists_root;

  size_t held_bytes() const {
    return tree.held_bytes() + preds.capacity() * sizeof(LocalNeighbor) +
           (preds_begin.capacity() + preds_end.capacity()) * sizeof(uint32_t) + lists_root.capacity();
  }
};

}  // namespace

void ComponentOrder::assign(const RingGraph& graph) {
  adjacency.assign(graph);
  has_step_edges = false;
  // A counting sort on degree keeps equal degrees in index order.
  const size_t n = graph.node_count();
  size_t max_degree = 0;
  for (size_t v = 0; v < n; ++v) max_degree = std::max(max_degree, graph.degree(v));
  degree_start.assign(max_degree + 1, 0);
  for (size_t v = 0; v < n; ++v) {
    if (graph.degree(v) < max_degree) ++degree_start[graph.degree(v) + 1];
  }
  for (size_t d = 1; d <= max_degree; ++d) degree_start[d] += degree_start[d - 1];
  rank.resize(n);
  for (size_t v = 0; v < n; ++v) rank[v] = degree_start[graph.degree(v)]++;
}

ShortestPathTables shortest_path_tables(const RingGraph& graph) {
  const size_t n = graph.node_count();
  ScratchLease<ComponentOrder> lease(n * n);
  ComponentOrder& order = lease.get();
  order.assign(graph);
  return shortest_path_tables(graph, order);
}

ShortestPathTables shortest_path_tables(const RingGraph& graph, ComponentOrder& order) {
  const size_t n = graph.node_count();
  order.step_edges.resize(n * n);
  ShortestPathTables t{OptionalIndexTable(n), OptionalIndexTable(n), BoolTable(n)};
  ScratchLease<TableScratch> lease(n);
  TableScratch& scratch = lease.get();
  scratch.prepare(n);
  for (size_t r = 0; r < n; ++r) {
    table_rows(r, order,
               {t.predecessor.row_cells(r), t.distance.row_cells(r), t.reachable.row_cells(r),
                order.step_edges.data() + r * n},
               scratch);
  }
  order.has_step_edges = true;
  return t;
}

CycleFamilySearch cycle_family_prototypes(const RingGraph& graph, const ShortestPathTables& tables) {
  const size_t n = graph.node_count();
  ScratchLease<ComponentOrder> lease(n * n);
  ComponentOrder& order = lease.get();
  order.assign(graph);
  return cycle_family_prototypes(graph, tables, order);
}

namespace {

// The working state of the family search across roots: the tree of the
// root being searched, the predecessors S of each node of Vr (a slice of
// `preds`), and whether the node's list holds the root itself.
class FamilyWalk {
 public:
  // `lists`, `entries` and `runs`: the directed-path lists, their entries
  // and the runs holding them the search is expected to record, room for
  // which is taken at once.
  FamilyWalk(const RingGraph& graph, const ComponentOrder& order, FamilyScratch& scratch,
             CycleFamilySearch& out, size_t lists, size_t entries, size_t runs)
      : graph_(graph), order_(order), s_(scratch), out_(out) {
    const size_t n = graph.node_count();
    s_.tree.resize(n, graph.edge_count());
    s_.preds.clear();
    // A root's predecessors are one per edge at most, each edge leading
    // toward the root one way only.
    s_.preds.reserve(graph.edge_count());
    s_.preds_begin.resize(n);
    s_.preds_end.resize(n);
    s_.lists_root.assign(n, 0);
    // The lists are written straight into the record that keeps them: a
    // copy from working rows would hold both at once.
    out_.directed_paths = DirectedPaths(n, lists, entries, runs);
    out_.prototypes = PrototypePool(graph.edge_count());
  }

  // A root passed over: it lists nothing.
  void skip() { out_.directed_paths.close_root(); }

  // The families of root r and its lists of the shortest-path DAGs.
  void search(size_t r, const RootRows& rows) {
    s_.tree.build(r, graph_, rows);
    const size_t families_before = out_.cycle_families.size();
    find_families(r, rows);
    if (s_.tree.walks_chains()) {
      s_.tree.fill_chains(std::span(out_.cycle_families).subspan(families_before), rows.pred,
                          out_.prototypes);
    }
    append_lists(r, rows);
  }

 private:
  // Odd families close over an edge between nodes of Vr at equal distance
  // or one apart the other way; even ones over two predecessors of a node.
  void find_families(size_t r, const RootRows& rows) {
    PrototypePool& pool = out_.prototypes;
    std::vector<LocalNeighbor>& preds = s_.preds;
    preds.clear();
    // Raw pointers in the loops below, as in the table search.
    uint32_t* const preds_begin = s_.preds_begin.data();
    uint32_t* const preds_end = s_.preds_end.data();
    uint8_t* const lists_root = s_.lists_root.data();
    const uint32_t* const rank = order_.rank.data();
    const uint32_t* const offsets = order_.adjacency.rows.offsets().data();
    const LocalNeighbor* const entries = order_.adjacency.rows.values().data();
    const uint32_t* const dist_r = rows.dist;
    const uint8_t* const reach_r = rows.reach;
    RootTree& tree = s_.tree;
    // Only the nodes of Vr have their slices set and read.
    for (const size_t y : rows.members) {
      const size_t dy = dist_r[y];
      const size_t begin = preds.size();
      for (size_t k = offsets[y]; k < offsets[y + 1]; ++k) {
        const LocalNeighbor nb = entries[k];
        const size_t z = nb.node;
        if (reach_r[z] == 0) continue;
        const size_t dz = dist_r[z];
        if (dz + 1 == dy) {
          preds.push_back(nb);
        } else if (dz != dy + 1 && rank[z] < rank[y] && tree.only_at_root(y, z)) {
          out_.cycle_families.push_back({dy + dz + 1, r, y, z, std::nullopt,
                                         tree.prototype(y, z, nb.edge, nb.edge, rows.pred, pool), false});
        }
        if (dz == 1) lists_root[z] = 1;
      }
      preds_begin[y] = static_cast<uint32_t>(begin);
      preds_end[y] = static_cast<uint32_t>(preds.size());

      for (size_t k = begin; k < preds.size(); ++k) {
        for (size_t j = k + 1; j < preds.size(); ++j) {
          const size_t p = preds[k].node;
          const size_t q = preds[j].node;
          if (!tree.only_at_root(p, q)) continue;
          out_.cycle_families.push_back({size_t{dist_r[p]} + dist_r[q] + 2, r, p, q, y,
                                         tree.prototype(p, q, preds[k].edge, preds[j].edge, rows.pred, pool),
                                         false});
        }
      }
    }
  }

  // A node one step from r has no predecessor other than r, and a farther
  // one never lists r, so the two kinds of list never mix. Only the nodes of
  // Vr list anything.
  void append_lists(size_t r, const RootRows& rows) {
    DirectedPaths& paths = out_.directed_paths;
    uint8_t* const lists_root = s_.lists_root.data();
    for (const size_t y : rows.members) {
      if (lists_root[y] != 0) {
        paths.start_list(y);
        paths.append(r);
      } else if (s_.preds_begin[y] != s_.preds_end[y]) {
        paths.start_list(y);
        for (size_t k = s_.preds_begin[y]; k < s_.preds_end[y]; ++k) paths.append(s_.preds[k].node);
      }
    }
    paths.close_root();
    // Only the root's neighbours are one step from it, so only they were
    // marked; clearing them keeps the marks off for the next root without
    // a sweep over every node.
    const uint32_t* const offsets = order_.adjacency.rows.offsets().data();
    const LocalNeighbor* const entries = order_.adjacency.rows.values().data();
    for (size_t k = offsets[r]; k < offsets[r + 1]; ++k) lists_root[entries[k].node] = 0;
  }

  const RingGraph& graph_;
  const ComponentOrder& order_;
  FamilyScratch& s_;
  CycleFamilySearch& out_;
};

}  // namespace

CycleFamilySearch cycle_family_prototypes(const RingGraph& graph, const ShortestPathTables& tables,
                                          const ComponentOrder& order) {
  const size_t n = graph.node_count();
  CycleFamilySearch out;
  ScratchLease<FamilyScratch> lease(n * n);
  FamilyWalk walk(graph, order, lease.get(), out, 4 * n, 4 * n, n);
  std::vector<uint32_t> members;
  for (size_t r = 0; r < n; ++r) {
    const uint8_t* const reach = tables.reachable.row_cells(r);
    members.clear();
    for (size_t v = 0; v < n; ++v) {
      if (reach[v] != 0) members.push_back(static_cast<uint32_t>(v));
    }
    walk.search(r, {tables.predecessor.row_cells(r), tables.distance.row_cells(r), reach,
                    order.has_step_edges ? order.step_edges.data() + r * n : nullptr, members});
  }
  return out;
}

CycleFamilySearch cycle_family_prototypes(const RingGraph& graph, const ComponentOrder& order,
                                          uint32_t depth) {
  const size_t n = graph.node_count();
  CycleFamilySearch out;
  ScratchLease<FamilyScratch> family_scratch(n * n);
  ScratchLease<RowScratch> row_scratch(n);
  RowScratch& rows = row_scratch.get();
  rows.prepare(n);
  FamilyWalk walk(graph, order, family_scratch.get(), out, 4 * n, 4 * n, n);
  for (size_t r = 0; r < n; ++r) walk.search(r, rows.fill(r, order, depth));
  return out;
}

bool holds_one_long_cycle(const RingGraph& graph) {
  return graph.node_count() > kLongCycle && graph.edge_count() == graph.node_count();
}

CycleFamilySearch single_cycle_family(const RingGraph& graph, const ComponentOrder& order) {
  const size_t n = graph.node_count();
  const size_t last = static_cast<size_t>(std::ranges::max_element(order.rank) - order.rank.begin());
  CycleFamilySearch out;
  ScratchLease<FamilyScratch> family_scratch(n);
  ScratchLease<RowScratch> row_scratch(n);
  RowScratch& rows = row_scratch.get();
  rows.prepare(n);
  // The one root searched lists every node once, but for the node opposite
  // it on a cycle of even length, which lists both its neighbours; its
  // listing nodes are all but itself, one run.
  FamilyWalk walk(graph, order, family_scratch.get(), out, n, n + 1, 1);
  for (size_t r = 0; r < n; ++r) {
    if (r == last) {
      walk.search(r, rows.fill(r, order, kWholeDepth));
    } else {
      walk.skip();
    }
  }
  return out;
}

DirectedPaths every_root_directed_paths(const ComponentCore& core) {
  if (!holds_one_long_cycle(core.graph)) return core.directed_paths;
  ComponentOrder order;
  order.assign(core.graph);
  return cycle_family_prototypes(core.graph, order).directed_paths;
}

bool paths_meet_only_at_root(size_t r, size_t a, size_t b, const OptionalIndexTable& predecessor) {
  const auto step = [&](size_t v) {
    if (!predecessor.has(r, v)) fatal("ring decomposer: predecessor chain does not reach its root");
    return predecessor.at(r, v);
  };
  std::vector<uint8_t> on_chain(predecessor.size(), 0);
  for (size_t v = a;; v = step(v)) {
    on_chain[v] = 1;
    if (v == r) break;
  }
  size_t common = 0;
  for (size_t v = b;; v = step(v)) {
    if (on_chain[v] != 0 && ++common > 1) return false;
    if (v == r) break;
  }
  return common == 1;
}

}  // namespace brevantis::ringdecomposer
