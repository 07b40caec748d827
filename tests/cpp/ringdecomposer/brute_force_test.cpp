// The decomposer against the definitions themselves: on small graphs, every
// simple cycle is listed, relevance is decided against the span of strictly
// shorter cycles, and unique ring families are the classes of relevant cycles
// of equal length that share an edge and differ by shorter cycles.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "graphs.hpp"
#include "ringdecomposer/compute.hpp"
#include "ringdecomposer/restore.hpp"
#include "ringdecomposer/shortest_paths.hpp"

namespace brevantis::ringdecomposer {
namespace {

using Mask = uint64_t;  // an edge set; test graphs have at most 64 edges

// Lists each cycle once, as an edge mask. A cycle is found from its smallest node, since the
// search enters no node below the start, and it is met in both directions; the set merges the two.
// The number of paths grows exponentially, so this suits small graphs only.
std::vector<Mask> simple_cycles(const RingGraph& g) {
  std::set<Mask> found;
  const size_t n = g.node_count();
  // Paths from each start through larger nodes only, closed back at the start.
  for (size_t s = 0; s < n; ++s) {
    struct Frame {
      size_t node;
      std::vector<RingNeighbor> next;
      size_t pos;
    };
    std::vector<uint8_t> on_path(n, 0);
    std::vector<Frame> stack{{s, g.adjacency_list(s), 0}};
    std::vector<size_t> path_edges;
    on_path[s] = 1;
    while (!stack.empty()) {
      // This reference dies when the stack grows, so nothing may use it after the push at the end
      // of the loop body.
      Frame& f = stack.back();
      if (f.pos == f.next.size()) {
        on_path[f.node] = 0;
        stack.pop_back();
        // The start node was entered by no edge, so path_edges is one shorter than the stack and
        // is already empty when the last frame goes.
        if (!path_edges.empty()) path_edges.pop_back();
        continue;
      }
      const RingNeighbor nb = f.next[f.pos++];
      // At least two edges must lie behind, or the step back to the start would reuse the edge
      // just walked. In a triangle 0, 1, 2 the path holds two edges at node 2, and the third
      // closes it.
      if (nb.node == s && path_edges.size() >= 2) {
        // The shift is defined only for edge indices below 64, which is why the graphs must stay
        // that small.
        Mask m = Mask{1} << nb.edge;
        for (size_t e : path_edges) m |= Mask{1} << e;
        found.insert(m);
      } else if (nb.node > s && on_path[nb.node] == 0) {
        on_path[nb.node] = 1;
        path_edges.push_back(nb.edge);
        stack.push_back({nb.node, g.adjacency_list(nb.node), 0});
      }
    }
  }
  return {found.begin(), found.end()};
}

// A GF(2) basis kept reduced by leading bit.
struct Span {
  std::vector<Mask> rows;
  Mask reduce(Mask v) const {
    // v ^ r is smaller than v exactly when v has the leading bit of r, so min clears that bit or
    // leaves v alone. With r = 110, v = 101 becomes 011, while v = 011 would grow to 101 and
    // stays. The result is zero exactly when v is a sum of rows.
    for (Mask r : rows) v = std::min(v, v ^ r);
    return v;
  }
  void add(Mask v) {
    v = reduce(v);
    if (v == 0) return;
    rows.push_back(v);
    // Rows must run from the highest leading bit down: a later row then cannot bring back a bit
    // that an earlier one cleared.
    std::sort(rows.begin(), rows.end(), std::greater<>());
  }
};

struct Expected {
  // A double, to compare directly with relevant_cycle_count.
  double count = 0;
  std::vector<std::vector<size_t>> family_edges;  // sorted
};

// Works through the cycles one length at a time, with `shorter` spanning the cycles of smaller
// length. In naphthalene both six-rings meet an empty span and are relevant; the ten-edge
// perimeter is their sum, reduces to zero and is not.
Expected by_definition(const RingGraph& g) {
  std::vector<Mask> cycles = simple_cycles(g);
  std::stable_sort(cycles.begin(), cycles.end(),
                   [](Mask a, Mask b) { return std::popcount(a) < std::popcount(b); });
  Expected out;
  Span shorter;
  for (size_t start = 0; start < cycles.size();) {
    size_t end = start;
    while (end < cycles.size() && std::popcount(cycles[end]) == std::popcount(cycles[start])) ++end;
    std::vector<Mask> relevant;
    for (size_t i = start; i < end; ++i) {
      if (shorter.reduce(cycles[i]) != 0) relevant.push_back(cycles[i]);
    }
    out.count += static_cast<double>(relevant.size());
    std::vector<size_t> parent(relevant.size());
    std::iota(parent.begin(), parent.end(), size_t{0});
    const auto find = [&](size_t v) {
      while (parent[v] != v) v = parent[v];
      return v;
    };
    for (size_t i = 0; i < relevant.size(); ++i) {
      for (size_t j = i + 1; j < relevant.size(); ++j) {
        // Joins two cycles that share an edge and whose sum is made of shorter cycles. In the
        // diamond with handle, the two six-rings share the four handle edges and their sum is the
        // four-ring, so they form one family of eight edges. Chains of such pairs merge through
        // the parent links.
        if ((relevant[i] & relevant[j]) != 0 && shorter.reduce(relevant[i] ^ relevant[j]) == 0) {
          parent[find(i)] = find(j);
        }
      }
    }
    std::vector<Mask> unions(relevant.size(), 0);
    // Edges gather at the root of each class, so the other entries stay empty and are passed over
    // below.
    for (size_t i = 0; i < relevant.size(); ++i) unions[find(i)] |= relevant[i];
    for (size_t i = 0; i < relevant.size(); ++i) {
      if (find(i) != i) continue;
      std::vector<size_t> edges;
      for (size_t e = 0; e < 64; ++e) {
        if ((unions[i] >> e) & 1) edges.push_back(e);
      }
      out.family_edges.push_back(edges);
    }
    // Added only after the whole length is judged; earlier, cycles of equal length could cancel
    // one another and lose their relevance.
    for (size_t i = start; i < end; ++i) shorter.add(cycles[i]);
    start = end;
  }
  // Families arise here by length and the decomposer has its own order, so both sides are sorted
  // before comparison.
  std::sort(out.family_edges.begin(), out.family_edges.end());
  return out;
}

// The invariants every computed decomposition keeps.
void check_invariants(const RingDecomposition& d, const std::string& name) {
  size_t urf_total = 0;
  for (const RingComponent& c : d.components) {
    const size_t m = c.graph().edge_count();
    const ShortestPathTables tables = shortest_path_tables(c.graph());
    size_t last_weight = 0;
    // Families must come by ascending weight, and a prototype must have as many edges as the
    // weight says.
    for (const RingCycleFamily& f : c.cycle_families()) {
      EXPECT_GE(f.weight, last_weight) << name;
      last_weight = f.weight;
      EXPECT_EQ(c.prototype(f).count(), f.weight) << name;
      EXPECT_EQ(c.prototype(f).size(), m) << name;
      EXPECT_TRUE(paths_meet_only_at_root(f.root, f.p, f.q, tables.predecessor)) << name;
      // The two shortest paths from the root end at p and q. An odd cycle closes with the single
      // edge between them, an even one with two edges through x: a six-ring is 2 + 2 + 2, a
      // five-ring 2 + 2 + 1.
      const size_t closing = f.x ? 2 : 1;
      EXPECT_EQ(f.weight, *tables.distance.get(f.root, f.p) + *tables.distance.get(f.root, f.q) + closing)
          << name;
    }
    // Runs on across the weight classes, since the families lie class after class in one list. The
    // diagonal of a class's relation table must repeat the relevant flag of each family.
    size_t k = 0;
    for (size_t cls = 0; cls < c.prototype_counts().size(); ++cls) {
      for (size_t j = 0; j < c.prototype_counts()[cls]; ++j, ++k) {
        EXPECT_EQ(c.relations()[cls].get(j, j), c.cycle_families()[k].relevant) << name;
      }
    }
    EXPECT_EQ(k, c.cycle_families().size()) << name;
    urf_total += c.urfs().size();
  }
  EXPECT_EQ(urf_total, d.urfs.size()) << name;

  // A round trip through the stored form must give back an equal decomposition, including the
  // graph and the cycle count.
  std::vector<persistence::StoredRingComponent> stored;
  for (const RingComponent& c : d.components) stored.push_back(persistence::stored_form(c));
  auto restored = persistence::restore_decomposition(d.graph, d.urfs.to_families(), stored, d.relevant_cycle_count);
  ASSERT_TRUE(restored) << name << ": " << restored.error();
  EXPECT_EQ(*restored, d) << name;
}

void check_against_definition(const RingGraph& g, const std::string& name) {
  auto result = compute(g);
  ASSERT_TRUE(result) << name;
  const Expected expected = by_definition(g);
  // Exact comparison of doubles is fine here: both are whole numbers far below the range where
  // doubles lose integers.
  EXPECT_EQ(result->relevant_cycle_count, expected.count) << name;
  std::vector<std::vector<size_t>> edges;
  for (const RingFamilyView f : result->urfs) {
    edges.emplace_back(f.edges.begin(), f.edges.end());
    // A family's nodes are exactly the endpoints of its edges.
    std::set<size_t> ends;
    for (size_t e : f.edges) {
      ends.insert(g.edge(e).from);
      ends.insert(g.edge(e).to);
    }
    // Nodes follow the component's local numbering, which need not ascend, so a sorted copy is
    // compared with the set.
    std::vector<size_t> nodes(f.nodes.begin(), f.nodes.end());
    std::sort(nodes.begin(), nodes.end());
    EXPECT_EQ(nodes, std::vector<size_t>(ends.begin(), ends.end())) << name;
  }
  std::sort(edges.begin(), edges.end());
  EXPECT_EQ(edges, expected.family_edges) << name;
  check_invariants(*result, name);
}

// Numbers nodes row by row and links each to its right and lower neighbour. A 3 by 4 grid has 9
// edges along the rows and 8 down the columns, 17 in all.
RingGraph grid(size_t rows, size_t cols) {
  std::vector<std::pair<size_t, size_t>> edges;
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < cols; ++c) {
      const size_t v = r * cols + c;
      if (c + 1 < cols) edges.push_back({v, v + 1});
      if (r + 1 < rows) edges.push_back({v, v + cols});
    }
  }
  return testing::make_graph(rows * cols, edges);
}

TEST(BruteForce, CagesAndFusedSystems) {
  struct Case {
    const char* name;
    RingGraph graph;
  };
  // Some of these have more relevant cycles than a cycle basis holds: K3,3 has nine four-rings for
  // a cycle space of dimension 4, and the Petersen graph twelve five-rings for dimension 6. With
  // nothing shorter to build them from, all of them count. An added graph must keep to 64 edges.
  const Case cases[] = {
      {"naphthalene", testing::naphthalene()},
      {"norbornane", testing::norbornane()},
      {"bicyclooctane", testing::bicyclooctane()},
      {"spiro", testing::spiro()},
      {"cube", testing::cube()},
      {"diamond with handle", testing::diamond_with_handle()},
      {"tetrahedron", testing::make_graph(4, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}})},
      {"K3,3",
       testing::make_graph(6, {{0, 3}, {0, 4}, {0, 5}, {1, 3}, {1, 4}, {1, 5}, {2, 3}, {2, 4}, {2, 5}})},
      {"petersen", testing::make_graph(10, {{0, 1},
                                            {1, 2},
                                            {2, 3},
                                            {3, 4},
                                            {4, 0},
                                            {0, 5},
                                            {1, 6},
                                            {2, 7},
                                            {3, 8},
                                            {4, 9},
                                            {5, 7},
                                            {7, 9},
                                            {9, 6},
                                            {6, 8},
                                            {8, 5}})},
      {"3x4 grid", grid(3, 4)},
      {"2x6 ladder", grid(2, 6)},
      {"4x4 grid", grid(4, 4)},
      {"hexagonal prism", testing::make_graph(12, {{0, 1},
                                                   {1, 2},
                                                   {2, 3},
                                                   {3, 4},
                                                   {4, 5},
                                                   {5, 0},
                                                   {6, 7},
                                                   {7, 8},
                                                   {8, 9},
                                                   {9, 10},
                                                   {10, 11},
                                                   {11, 6},
                                                   {0, 6},
                                                   {1, 7},
                                                   {2, 8},
                                                   {3, 9},
                                                   {4, 10},
                                                   {5, 11}})},
      {"adamantane",
       testing::make_graph(
           10, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {1, 6}, {6, 7}, {7, 3}, {7, 8}, {8, 5}})},
  };
  for (const Case& c : cases) check_against_definition(c.graph, c.name);
}

TEST(BruteForce, RandomMoleculeLikeGraphs) {
  // The fixed seed makes the trials repeatable, so a trial number in a failure message identifies
  // its graph. Adding or removing a draw changes every graph after it.
  std::mt19937 rng(20261216);
  for (int trial = 0; trial < 300; ++trial) {
    const size_t n = 3 + rng() % 11;
    const size_t extra = rng() % 7;
    RingGraph g(n);
    std::vector<size_t> degree(n, 0);
    // A random tree of degree at most 4 (a few nodes stay isolated), then
    // extra edges that close rings.
    for (size_t v = 1; v < n; ++v) {
      if (rng() % 10 == 0) continue;
      const size_t u = rng() % v;
      // Only u needs the degree test, because v has no edges before its own turn. The degrees rise
      // only when add_edge accepts the edge.
      if (degree[u] < 4 && g.add_edge(u, v)) ++degree[u], ++degree[v];
    }
    // Picks may be refused, so the number of attempts is bounded as well as the number of edges.
    // At most 13 nodes and 6 extra give 19 edges, well inside the mask.
    for (size_t k = 0; k < extra * 4 && g.edge_count() < n + extra; ++k) {
      const size_t a = rng() % n;
      const size_t b = rng() % n;
      if (degree[a] < 4 && degree[b] < 4 && g.add_edge(a, b)) ++degree[a], ++degree[b];
    }
    check_against_definition(g, "trial " + std::to_string(trial));
  }
}

}  // namespace
}  // namespace brevantis::ringdecomposer
