#include "ringdecomposer/shortest_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "graphs.hpp"
#include "ringdecomposer/restore.hpp"

namespace brevantis::ringdecomposer {
namespace {

using persistence::StoredCycleFamily;
using testing::make_graph;

// The families found, each with its prototype by value.
std::vector<StoredCycleFamily> stored(const CycleFamilySearch& s) {
  std::vector<StoredCycleFamily> out;
  for (const RingCycleFamily& f : s.cycle_families)
    out.push_back({f.weight, f.root, f.p, f.q, f.x, BitVector::copy_of(s.prototype(f)), f.relevant});
  return out;
}

std::vector<uint32_t> list(const DirectedPaths& paths, size_t root, size_t v) {
  auto l = paths.list(root, v);
  return {l.begin(), l.end()};
}

BitVector flags(size_t m, std::initializer_list<size_t> set) {
  BitVector out(m);
  for (size_t e : set) out.set(e);
  return out;
}

TEST(ShortestPathTables, SixRingTablesAndDag) {
  const RingGraph g = testing::ring(6);
  const ShortestPathTables t = shortest_path_tables(g);
  for (size_t r = 0; r < 6; ++r) {
    EXPECT_EQ(t.distance.get(r, r), 0u);
    EXPECT_EQ(t.predecessor.get(r, r), r);
    EXPECT_FALSE(t.reachable.get(r, r));
    for (size_t v = 0; v < 6; ++v) {
      const size_t d = (v + 6 - r) % 6;
      EXPECT_EQ(t.distance.get(r, v), std::min(d, 6 - d)) << r << " " << v;
    }
  }
  // Root 0 is ordered before every other node: its restricted search reaches nothing.
  for (size_t v = 0; v < 6; ++v) EXPECT_FALSE(t.reachable.get(0, v));
  // Root 5 reaches everything; the restricted search found 2 through 3.
  for (size_t v = 0; v < 5; ++v) EXPECT_TRUE(t.reachable.get(5, v));
  EXPECT_EQ(t.predecessor.get(5, 2), 3u);
  // Root 3 reaches 2, 1 and 0 through lower nodes at their true distances;
  // 4 and 5 are ordered after it.
  EXPECT_TRUE(t.reachable.get(3, 2));
  EXPECT_FALSE(t.reachable.get(3, 4));
  EXPECT_TRUE(t.reachable.get(3, 0));

  const CycleFamilySearch s = cycle_family_prototypes(g, t);
  ASSERT_EQ(s.cycle_families.size(), 1u);
  EXPECT_EQ(stored(s)[0], (StoredCycleFamily{6, 5, 1, 3, 2, flags(6, {0, 1, 2, 3, 4, 5}), false}));
  EXPECT_EQ(list(s.directed_paths, 5, 0), std::vector<uint32_t>{5});
  EXPECT_EQ(list(s.directed_paths, 5, 4), std::vector<uint32_t>{5});
  EXPECT_EQ(list(s.directed_paths, 5, 1), std::vector<uint32_t>{0});
  EXPECT_EQ(list(s.directed_paths, 5, 3), std::vector<uint32_t>{4});
  EXPECT_EQ(list(s.directed_paths, 5, 2), (std::vector<uint32_t>{1, 3}));
  EXPECT_TRUE(list(s.directed_paths, 5, 5).empty());
  EXPECT_TRUE(list(s.directed_paths, 5, 6).empty());  // outside the bound
  EXPECT_EQ(s.directed_paths.bound(), 6u);
}

TEST(CycleFamilyPrototypes, FamiliesByRingShape) {
  struct Case {
    const char* name;
    RingGraph graph;
    std::vector<StoredCycleFamily> families;
  };
  const Case cases[] = {
      {"five-ring: one odd family",
       testing::ring(5),
       {{5, 4, 2, 1, std::nullopt, flags(5, {0, 1, 2, 3, 4}), false}}},
      // The bridgeheads have the highest degree, so 3 is the root rather than 6.
      {"norbornane: two odd families at the later bridgehead",
       testing::norbornane(),
       {{5, 3, 0, 1, std::nullopt, flags(8, {0, 1, 2, 6, 7}), false},
        {5, 3, 0, 5, std::nullopt, flags(8, {3, 4, 5, 6, 7}), false}}},
      {"bicyclooctane: three even families around one x",
       testing::bicyclooctane(),
       {{6, 3, 1, 5, 0, flags(9, {0, 1, 2, 3, 4, 5}), false},
        {6, 3, 1, 6, 0, flags(9, {0, 1, 2, 6, 7, 8}), false},
        {6, 3, 5, 6, 0, flags(9, {3, 4, 5, 6, 7, 8}), false}}},
      {"triangle: odd family of weight 3",
       testing::ring(3),
       {{3, 2, 1, 0, std::nullopt, flags(3, {0, 1, 2}), false}}},
  };
  for (const Case& c : cases) {
    const CycleFamilySearch s = cycle_family_prototypes(c.graph, shortest_path_tables(c.graph));
    EXPECT_EQ(stored(s), c.families) << c.name;
  }
}

TEST(CycleFamilyPrototypes, HigherDegreeOrdersLaterWhateverTheIndex) {
  // Two six-rings fused at the edge 0–1: the fusion nodes have the highest
  // degree, so node 1, not node 9, roots both families.
  const RingGraph g = make_graph(
      10, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {0, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 1}});
  const CycleFamilySearch s = cycle_family_prototypes(g, shortest_path_tables(g));
  ASSERT_EQ(s.cycle_families.size(), 2u);
  EXPECT_EQ(stored(s)[0], (StoredCycleFamily{6, 1, 3, 5, 4, flags(11, {0, 1, 2, 3, 4, 5}), false}));
  EXPECT_EQ(stored(s)[1], (StoredCycleFamily{6, 1, 6, 8, 7, flags(11, {0, 6, 7, 8, 9, 10}), false}));
}

TEST(PathsMeetOnlyAtRoot, CountsSharedChainNodes) {
  const RingGraph g = testing::ring(6);
  const ShortestPathTables t = shortest_path_tables(g);
  EXPECT_TRUE(paths_meet_only_at_root(5, 1, 3, t.predecessor));
  EXPECT_FALSE(paths_meet_only_at_root(5, 1, 0, t.predecessor));  // chain of 1 runs through 0
  EXPECT_FALSE(paths_meet_only_at_root(5, 2, 3, t.predecessor));
}

// The ladder with its rungs added last, as a SMILES of the acene numbers its
// ring-closure bonds: every family's chains then touch two stretches of edges.
RingGraph ladder_rungs_last(size_t k) {
  std::vector<std::pair<size_t, size_t>> edges;
  std::vector<std::pair<size_t, size_t>> rungs;
  size_t next = 2 * (k + 1);
  for (size_t i = 0; i <= k; ++i) rungs.push_back({2 * i, 2 * i + 1});
  for (size_t i = 0; i < k; ++i) {
    const size_t top = next++;
    const size_t bottom = next++;
    edges.insert(edges.end(), {{2 * i, top}, {top, 2 * i + 2}, {2 * i + 1, bottom}, {bottom, 2 * i + 3}});
  }
  edges.insert(edges.end(), rungs.begin(), rungs.end());
  return make_graph(next, edges);
}

// A ladder of four-rings as the SMILES reader numbers it when written with
// two ring-closure labels along a zigzag walk of n atoms: the walk's bonds
// first, then the closures of label 1, then those of label 2. A ring's
// bonds then lie in three stretches far apart.
RingGraph ladder_as_written(size_t n) {
  std::vector<std::pair<size_t, size_t>> edges;
  for (size_t p = 0; p + 1 < n; ++p) edges.push_back({p, p + 1});
  for (const size_t label_start : {0u, 2u}) {
    for (size_t p = label_start; p + 3 < n; p += 4) edges.push_back({p, p + 3});
  }
  return make_graph(n, edges);
}

// Past 128 edges the chains of a root are filled in by one walk of its tree;
// every prototype must still be the two chains through `predecessor` and the
// closing edges.
TEST(CycleFamilyPrototypes, LargeLadderPrototypesAreTheirChains) {
  const std::pair<RingGraph, size_t> cases[] = {{testing::ladder(40), 780}, {ladder_rungs_last(40), 40}};
  for (const auto& [g, families] : cases) {
    ASSERT_GT(g.edge_count(), 128u);
    const ShortestPathTables t = shortest_path_tables(g);
    const CycleFamilySearch s = cycle_family_prototypes(g, t);
    ASSERT_GE(s.cycle_families.size(), families);
    for (const RingCycleFamily& f : s.cycle_families) {
      BitVector expected(g.edge_count());
      for (size_t end : {f.p, f.q}) {
        for (size_t v = end; v != f.root; v = t.predecessor.at(f.root, v)) {
          expected.set(*g.find_edge(v, t.predecessor.at(f.root, v)));
        }
      }
      if (f.x) {
        expected.set(*g.find_edge(f.p, *f.x));
        expected.set(*g.find_edge(f.q, *f.x));
      } else {
        expected.set(*g.find_edge(f.p, f.q));
      }
      ASSERT_EQ(s.prototype(f), expected.view()) << "root " << f.root << " p " << f.p << " q " << f.q;
      ASSERT_EQ(s.prototype(f).count(), f.weight);
    }
  }
}

// Every prototype of `s` is its two chains through the tables' predecessors
// and its closing edges.
void expect_prototypes_are_chains(const RingGraph& g, ComponentOrder& order, const CycleFamilySearch& s) {
  const ShortestPathTables t = shortest_path_tables(g, order);
  for (const RingCycleFamily& f : s.cycle_families) {
    BitVector expected(g.edge_count());
    for (size_t end : {f.p, f.q}) {
      for (size_t v = end; v != f.root; v = t.predecessor.at(f.root, v)) {
        expected.set(*g.find_edge(v, t.predecessor.at(f.root, v)));
      }
    }
    expected.set(*g.find_edge(f.p, f.x.value_or(f.q)));
    if (f.x) expected.set(*g.find_edge(f.q, *f.x));
    ASSERT_EQ(s.prototype(f), expected.view()) << "root " << f.root << " p " << f.p << " q " << f.q;
  }
}

// The families of a written ladder, found near each root, hold the words
// of their own stretches of edges: the most a family holds stays the same
// as the ladder grows, and every prototype is its two chains and closing
// edges, also where the edges are numbered at random and a chain touches
// more stretches than it keeps runs for.
TEST(CycleFamilyPrototypes, WrittenLadderPrototypesHoldTheirStretchesOnly) {
  size_t most_words[2] = {0, 0};
  for (const size_t k : {0u, 1u}) {
    const RingGraph g = ladder_as_written(k == 0 ? 1200 : 4800);
    ComponentOrder order;
    order.assign(g);
    const CycleFamilySearch s = cycle_family_prototypes(g, order, 8);
    ASSERT_GT(s.cycle_families.size(), g.node_count());
    for (const RingCycleFamily& f : s.cycle_families) {
      size_t words = 0;
      for (const BitView::WordRun run : s.prototype(f).runs()) words += run.words.size();
      most_words[k] = std::max(most_words[k], words);
    }
    if (k == 0) expect_prototypes_are_chains(g, order, s);
  }
  EXPECT_LE(most_words[1], most_words[0]);
  EXPECT_LE(most_words[0], 8u);

  const RingGraph written = ladder_as_written(1200);
  std::vector<std::pair<size_t, size_t>> edges;
  for (const RingEdge& e : written.edges()) edges.push_back({e.from, e.to});
  std::mt19937 random(7);
  std::ranges::shuffle(edges, random);
  const RingGraph shuffled = make_graph(written.node_count(), edges);
  ComponentOrder order;
  order.assign(shuffled);
  const CycleFamilySearch s = cycle_family_prototypes(shuffled, order, 8);
  size_t most_runs = 0;
  for (const RingCycleFamily& f : s.cycle_families)
    most_runs = std::max(most_runs, s.prototype(f).runs().size());
  EXPECT_GT(most_runs, 4u);
  expect_prototypes_are_chains(shuffled, order, s);
}

// A square grid of side k, numbered row by row: searches restricted by rank
// reach many nodes the long way round.
RingGraph grid(size_t k) {
  std::vector<std::pair<size_t, size_t>> edges;
  for (size_t i = 0; i < k; ++i) {
    for (size_t j = 0; j < k; ++j) {
      if (j + 1 < k) edges.push_back({i * k + j, i * k + j + 1});
      if (i + 1 < k) edges.push_back({i * k + j, (i + 1) * k + j});
    }
  }
  return make_graph(k * k, edges);
}

std::vector<std::pair<const char*, RingGraph>> awkward_graphs() {
  std::vector<std::pair<const char*, RingGraph>> out;
  out.emplace_back("six-ring", testing::ring(6));
  out.emplace_back("fused", testing::naphthalene());
  out.emplace_back("bridged", testing::norbornane());
  out.emplace_back("bicyclooctane", testing::bicyclooctane());
  out.emplace_back("spiro", testing::spiro());
  out.emplace_back("cube", testing::cube());
  out.emplace_back("handle", testing::diamond_with_handle());
  out.emplace_back("ladder", testing::ladder(40));
  out.emplace_back("rungs last", ladder_rungs_last(40));
  out.emplace_back("grid", grid(7));
  return out;
}

// The tables as first defined: a breadth-first search from each root
// through nodes ordered before it, then a full one from each root that
// gives every node found closer its true distance and the predecessor it
// was found from, and takes it out of Vr.
ShortestPathTables reference_tables(const RingGraph& g, const ComponentOrder& order) {
  const size_t n = g.node_count();
  ShortestPathTables t{OptionalIndexTable(n), OptionalIndexTable(n), BoolTable(n)};
  for (const bool restricted : {true, false}) {
    for (size_t r = 0; r < n; ++r) {
      std::vector<bool> seen(n, false);
      std::vector<size_t> queue{r};
      seen[r] = true;
      t.distance.set(r, r, 0);
      t.predecessor.set(r, r, r);
      for (size_t head = 0; head < queue.size(); ++head) {
        const size_t u = queue[head];
        for (const LocalNeighbor& nb : order.adjacency.rows[u]) {
          const size_t z = nb.node;
          if (seen[z] || (restricted && order.rank[z] >= order.rank[r])) continue;
          seen[z] = true;
          queue.push_back(z);
          const size_t d = t.distance.at(r, u) + 1;
          if (restricted) t.reachable.set(r, z, true);
          if (restricted || !t.distance.has(r, z) || t.distance.at(r, z) > d) {
            if (!restricted) t.reachable.set(r, z, false);
            t.distance.set(r, z, d);
            t.predecessor.set(r, z, u);
          }
        }
      }
    }
  }
  return t;
}

// Each root's families come from that root's rows alone, held only while
// the root is searched and filled only as far as Vr needs; they must be the
// families and shortest-path DAGs of the search over the whole tables, and
// those tables the ones first defined.
TEST(CycleFamilyPrototypes, PerRootRowsGiveTheTableSearch) {
  for (const auto& [name, g] : awkward_graphs()) {
    ComponentOrder order;
    order.assign(g);
    const CycleFamilySearch by_rows = cycle_family_prototypes(g, order);
    const ShortestPathTables t = shortest_path_tables(g, order);
    const ShortestPathTables reference = reference_tables(g, order);
    EXPECT_EQ(t.distance, reference.distance) << name;
    EXPECT_EQ(t.predecessor, reference.predecessor) << name;
    EXPECT_EQ(t.reachable, reference.reachable) << name;
    const CycleFamilySearch by_tables = cycle_family_prototypes(g, t, order);
    EXPECT_EQ(stored(by_rows), stored(by_tables)) << name;
    EXPECT_EQ(by_rows.directed_paths, by_tables.directed_paths) << name;
  }
}

// A long list holds only the runs of words it was given: entries outside them read false,
// setting one widens the runs, and equality ignores how the runs lie.
TEST(BitVector, HeldRunReadsAndComparesAsTheWholeList) {
  BitVector a(300);
  EXPECT_FALSE(a.get(299));
  EXPECT_EQ(a.count(), 0u);
  a.set(200);
  a.set(5);  // widens the run to the front
  a.set(299);
  a.set(100, false);
  EXPECT_TRUE(a[5] && a[200] && a[299]);
  EXPECT_FALSE(a[100] || a[6] || a[298]);
  EXPECT_EQ(a.count(), 3u);

  BitVector b(300, 0, 5);  // every word held
  for (size_t i : {299, 200, 5}) b.set(i);
  EXPECT_EQ(a, b);
  BitVector two_runs(300, 0, 1, 3, 2);
  for (size_t i : {299, 200, 5}) two_runs.set(i);
  EXPECT_EQ(two_runs, a);
  two_runs.set(130);  // outside both runs: they become one
  EXPECT_TRUE(two_runs[130] && two_runs[5] && two_runs[299]);
  EXPECT_EQ(two_runs.count(), 4u);
  b.set(5, false);
  EXPECT_NE(a, b);
  BitVector c(300, 3, 1);
  c.set(200);
  c.set(299);
  EXPECT_EQ(b, c);
  EXPECT_NE(BitVector(300), BitVector(301));
  EXPECT_EQ(BitVector(300), BitVector(300, 2, 2));
}

// Prototypes kept in a pool read back as the lists they were filled as:
// kept in the slot itself over at most 64 edges, past that in blocks of
// words, the later ones taking over as the earlier fill up, and as copies.
TEST(PrototypePool, SlotsReadBackAsTheirLists) {
  for (const size_t m : {size_t{40}, size_t{64}, size_t{100}, size_t{5000}}) {
    PrototypePool pool(m);
    const size_t words = (m + 63) / 64;
    std::vector<PrototypeSlot> slots;
    std::vector<BitVector> lists;
    // 40,000 slots of three or four words each pass several blocks.
    const size_t count = m > 64 ? 40000 : 50;
    for (size_t k = 0; k < count; ++k) {
      const size_t first = k % words;
      const size_t held = std::min(words - first, size_t{3});
      const size_t second = std::min(first + held + 2 + k % 5, words);
      const size_t second_held = std::min(words - second, k % 2);
      PrototypeSlot slot = pool.add(first, held, second, second_held);
      BitVector list(m);
      for (size_t i : {first * 64 + k % 64, (first + held - 1) * 64 + 63 - k % 7, second * 64 + k % 61}) {
        const bool in_second = i / 64 >= second && i / 64 < second + second_held;
        if (i >= m || (i / 64 >= first + held && !in_second)) continue;
        pool.set(slot, i);
        list.set(i);
      }
      slots.push_back(slot);
      lists.push_back(list);
    }
    for (size_t k = 0; k < count; ++k) {
      ASSERT_EQ(pool.view(slots[k]), lists[k].view()) << m << " " << k;
      ASSERT_EQ(pool.view(slots[k]).count(), lists[k].count()) << m << " " << k;
      const PrototypeSlot copy = pool.add_copy(lists[k].view());
      ASSERT_EQ(BitVector::copy_of(pool.view(copy)), lists[k]) << m << " " << k;
    }
    if (m == 5000) EXPECT_GT(pool.block_count(), 2u);
    EXPECT_EQ(pool.block_count() == 0, m <= 64) << m;
  }
}

// A prototype over stretches of edges far apart holds their words alone,
// however many stretches there are, and reads back its entries.
TEST(PrototypePool, PrototypeOverFarStretchesHoldsOnlyTheirWords) {
  const size_t m = 64 * 1000;
  const std::vector<size_t> entries = {3, 64 * 300 + 1, 64 * 301 + 7, 64 * 600, 64 * 999 + 63};
  PrototypePool pool(m);
  const RunPlace places[] = {run_place(0, 1), run_place(300, 2), run_place(600, 1), run_place(999, 1)};
  PrototypeSlot slot = pool.add(places);
  BitVector list(m);
  for (size_t i : entries) {
    pool.set(slot, i);
    list.set(i);
  }
  EXPECT_EQ(pool.view(slot), list.view());
  EXPECT_EQ(pool.view(slot).count(), entries.size());
  // Five words and the places of four runs.
  EXPECT_EQ(pool.held_words(), 9u);
  const PrototypeSlot copy = pool.add_copy(pool.view(slot));
  EXPECT_EQ(BitVector::copy_of(pool.view(copy)), list);
  EXPECT_EQ(BitVector::copy_of(pool.view(copy)).runs().size(), 4u);
}

}  // namespace
}  // namespace brevantis::ringdecomposer

namespace brevantis::ringdecomposer {
namespace {

// The long-cycle shortcut against the full search: the same families with
// the same prototypes, and for the family's root the same directed-path
// lists; other roots list nothing. Cycles of both parities, with the edges
// added in index order and shuffled (which moves the root and the ends).
TEST(ShortestPathTables, SingleCycleShortcutGivesTheFullSearchsFamily) {
  for (const size_t n : {kLongCycle + 1, kLongCycle + 2, size_t{301}, size_t{400}}) {
    for (const bool shuffled : {false, true}) {
      std::vector<std::pair<size_t, size_t>> edges;
      testing::add_ring(edges, 0, n);
      if (shuffled) {
        // A fixed permutation of the nodes, so that local and cycle order differ.
        for (auto& [a, b] : edges) {
          a = (a * 37) % n;
          b = (b * 37) % n;
        }
        std::ranges::reverse(edges);
      }
      const RingGraph g = make_graph(n, edges);
      ASSERT_TRUE(holds_one_long_cycle(g));
      ComponentOrder order;
      order.assign(g);
      const CycleFamilySearch full = cycle_family_prototypes(g, order);
      const CycleFamilySearch fast = single_cycle_family(g, order);
      ASSERT_EQ(stored(fast), stored(full)) << n << " " << shuffled;
      ASSERT_EQ(full.cycle_families.size(), 1u);
      const size_t root = full.cycle_families[0].root;
      for (size_t r = 0; r < n; ++r) {
        for (size_t v = 0; v < n; ++v) {
          if (r == root) {
            ASSERT_EQ(list(fast.directed_paths, r, v), list(full.directed_paths, r, v)) << n << " " << v;
          } else {
            ASSERT_TRUE(fast.directed_paths.list(r, v).empty());
          }
        }
      }
      ComponentCore core;
      core.graph = g;
      core.directed_paths = fast.directed_paths;
      EXPECT_EQ(every_root_directed_paths(core), full.directed_paths);
    }
  }
  EXPECT_FALSE(holds_one_long_cycle(testing::ring(kLongCycle)));
}

}  // namespace
}  // namespace brevantis::ringdecomposer
