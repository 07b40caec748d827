#include "ringdecomposer/family_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "graphs.hpp"
#include "ringdecomposer/compute.hpp"

namespace brevantis::ringdecomposer {
namespace {

// A directed-path table of bound n whose only non-empty lists are root 0's.
DirectedPaths root_zero_table(size_t n, const std::vector<std::vector<size_t>>& lists) {
  DirectedPaths paths(n);
  for (size_t r = 0; r < n; ++r) {
    for (size_t v = 0; v < n && r == 0; ++v) {
      if (lists[v].empty()) continue;
      paths.start_list(v);
      for (size_t u : lists[v]) paths.append(u);
    }
    paths.close_root();
  }
  return paths;
}

// Each root keeps the runs of nodes from a node listing something to the
// last before a gap of nodes listing nothing: every list must read back as
// written, empty ones inside, between and outside the runs included, and
// equality must ignore where the runs lie (an empty list started explicitly
// joins two runs or widens one). Roots listing nothing before the first
// listing root, between listing roots and after the last read as empty
// (a long cycle's table lists from one root alone).
TEST(DirectedPaths, ListsReadBackWhereverTheRunsLie) {
  constexpr size_t n = 12;
  using Row = std::vector<std::vector<size_t>>;
  const auto row = [](std::vector<std::pair<size_t, std::vector<size_t>>> listed) {
    Row out(n);
    for (auto& [v, list] : listed) out[v] = std::move(list);
    return out;
  };
  const std::vector<Row> every_kind = {
      row({}),                                              // a root listing nothing
      row({{2, {0, 3}}}),                                   // one list inside the bound
      row({{0, {1}}, {11, {3}}}),                           // the first and last nodes, far apart
      row({{1, {4}}, {2, {1, 2, 4}}, {3, {2}}}),            // one run, trailing empties
      row({{0, {5}}, {3, {6}}, {7, {8}}, {11, {2, 9}}}),    // gaps of two, three and three
      row({{4, {2, 3}}, {5, {1}}, {9, {7}}, {10, {7, 8}}}), // two runs of two
      row({}), row({}), row({}), row({}), row({}), row({{11, {0}}}),
  };
  std::vector<Row> one_middle_root(n, row({}));
  one_middle_root[5] = row({{0, {1}}, {4, {2, 3}}});
  const auto fill = [&](const std::vector<Row>& lists, bool start_empty_lists) {
    DirectedPaths paths(n);
    for (size_t r = 0; r < n; ++r) {
      for (size_t v = 0; v < n; ++v) {
        if (lists[r][v].empty() && !(start_empty_lists && v == 6)) continue;
        paths.start_list(v);
        for (size_t u : lists[r][v]) paths.append(u);
      }
      paths.close_root();
    }
    return paths;
  };
  const std::vector<Row>* const tables[] = {&every_kind, &one_middle_root};
  for (const std::vector<Row>* lists : tables) {
    for (const bool start_empty_lists : {false, true}) {
      const DirectedPaths paths = fill(*lists, start_empty_lists);
      for (size_t r = 0; r <= n; ++r) {
        for (size_t v = 0; v <= n; ++v) {
          const std::span<const uint32_t> got = paths.list(r, v);
          const std::vector<size_t> want = r < n && v < n ? (*lists)[r][v] : std::vector<size_t>{};
          EXPECT_TRUE(std::ranges::equal(got, want)) << start_empty_lists << " " << r << " " << v;
        }
      }
    }
    EXPECT_EQ(fill(*lists, false), fill(*lists, true));
  }
  DirectedPaths empty(n);
  for (size_t r = 0; r < n; ++r) empty.close_root();
  EXPECT_NE(fill(every_kind, false), empty);
  EXPECT_NE(fill(one_middle_root, false), empty);
  EXPECT_TRUE(empty.list(4, 4).empty());
  EXPECT_NE(DirectedPaths(4), DirectedPaths(5));
}

TEST(CountShortestPaths, CountsPathsThroughTheDag) {
  // Two diamonds in a row: 0 -> {1, 2} -> 3 -> {4, 5} -> 6.
  const DirectedPaths paths = root_zero_table(7, {{}, {0}, {0}, {1, 2}, {3}, {3}, {4, 5}});
  PathScratch scratch(7);
  EXPECT_EQ(count_shortest_paths(0, 6, paths, scratch).value(), 4.0);
  EXPECT_EQ(count_shortest_paths(0, 3, paths, scratch).value(), 2.0);
  EXPECT_EQ(count_shortest_paths(0, 1, paths, scratch).value(), 1.0);
  // A target whose lists never lead to the root counts no path.
  EXPECT_EQ(count_shortest_paths(1, 6, paths, scratch).value(), 0.0);
}

TEST(CountShortestPaths, RefusesTablesThatAreNoDag) {
  struct Case {
    const char* name;
    std::vector<std::vector<size_t>> lists;
    size_t target;
  };
  const Case cases[] = {
      {"target on a cycle", {{}, {0, 2}, {1}}, 2},
      {"root with an unvisited predecessor", {{3}, {0}, {1}, {}}, 2},
      {"target beyond the bound", {{}, {0}, {1}}, 3},
  };
  for (const Case& c : cases) {
    const DirectedPaths paths = root_zero_table(c.lists.size(), c.lists);
    PathScratch scratch(c.lists.size());
    auto result = count_shortest_paths(0, c.target, paths, scratch);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), (RingDecomposerError::InvalidShortestPathDag{0, c.target})) << c.name;
  }
}

TEST(FamilyEdgeSet, CoversEveryCycleOfTheFamily) {
  // In the four-ring with a handle, the six-ring family runs from root 3 to
  // p = 0 through 1 or 2, so its edges are all eight.
  const RingDecomposition d = compute(testing::diamond_with_handle()).value();
  const RingComponent& c = d.components[0];
  ASSERT_EQ(c.cycle_families().size(), 2u);
  PathScratch scratch(c.graph().node_count());
  MarkSet edges(c.graph().edge_count());
  family_edge_set(c.cycle_families()[1], edges, c.graph(), c.directed_paths(), scratch);
  EXPECT_EQ(edges.sorted(), (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  edges.clear();
  family_edge_set(c.cycle_families()[0], edges, c.graph(), c.directed_paths(), scratch);
  EXPECT_EQ(edges.sorted(), (std::vector<size_t>{0, 1, 2, 3}));

  MarkSet nodes(c.graph().node_count());
  mark_path_vertices(3, 0, nodes, c.directed_paths(), scratch);
  EXPECT_EQ(nodes.sorted(), (std::vector<size_t>{0, 1, 2, 3}));
}

// Layers of three nodes, each joined to every node of the next, between s and
// t, and a plain path from t back to s: the long cycles through the layers
// number 3^layers, all relevant and all in one family per root.
RingGraph layered_ring(size_t layers) {
  std::vector<std::pair<size_t, size_t>> edges;
  const size_t s = 0;
  const auto node = [](size_t layer, size_t i) { return 1 + 3 * layer + i; };
  const size_t t = node(layers, 0);
  for (size_t i = 0; i < 3; ++i) edges.push_back({s, node(0, i)});
  for (size_t l = 0; l + 1 < layers; ++l) {
    for (size_t i = 0; i < 3; ++i) {
      for (size_t j = 0; j < 3; ++j) edges.push_back({node(l, i), node(l + 1, j)});
    }
  }
  for (size_t i = 0; i < 3; ++i) edges.push_back({node(layers - 1, i), t});
  size_t prev = t;
  size_t next = t + 1;
  for (size_t k = 0; k < layers; ++k) {
    edges.push_back({prev, next});
    prev = next++;
  }
  edges.push_back({prev, s});
  return testing::make_graph(next, edges);
}

TEST(RelevantCycleCount, StopsAtTheCountingLimits) {
  // 3^300 paths stay below 2^512 in each factor; 3^340 do not.
  auto below = compute(layered_ring(300));
  ASSERT_TRUE(below);
  EXPECT_TRUE(std::isfinite(below->relevant_cycle_count));
  EXPECT_GE(below->relevant_cycle_count, std::pow(3.0, 298));

  auto above = compute(layered_ring(340));
  ASSERT_FALSE(above);
  EXPECT_EQ(above.error(), RingDecomposerError::RelevantCycleCountOverflow{});
}

}  // namespace
}  // namespace brevantis::ringdecomposer
