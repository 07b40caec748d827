#include "ringdecomposer/family_paths.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphs.hpp"
#include "ringdecomposer/compute.hpp"

namespace brevantis::ringdecomposer {
namespace {

// A directed-path table of bound n whose only non-empty lists are root 0's.
DirectedPaths root_zero_table(size_t n, const std::vector<std::vector<size_t>>& lists) {
  DirectedPaths paths(n);
  for (size_t r = 0; r < n; ++r) {
    for (size_t v = 0; v < n; ++v) {
      if (r == 0) {
        for (size_t u : lists[v]) paths.append(u);
      }
      paths.close_list();
    }
  }
  return paths;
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
