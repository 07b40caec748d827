/*
 * Checks how atoms are grouped into connected components and how a shortest path is chosen between
 * two atoms. Topologies come from the shared graph fixture, while one case fills a query graph's
 * neighbour lists by hand. Whole results are compared, so component numbering, member order and
 * the choice of route are fixed along with the grouping.
 */
#include <gtest/gtest.h>

#include <vector>

#include "graph_fixtures.hpp"
#include "model/query/query_graph.hpp"
#include "paths/components.hpp"

namespace brevantis::paths {
namespace {

using graph_testing::graph;

TEST(ConnectedComponents, NumberedByLowestAtomWithAscendingLists) {
  const struct {
    const char* name;
    model::TopologyBlock topology;
    ConnectedComponents expected;
  } cases[] = {
      {"empty", graph(0, {}), {{}, {}}},
      {"lone atoms", graph(2, {}), {{0, 1}, {{0}, {1}}}},
      {"interleaved", graph(4, {{0, 2}, {1, 3}}), {{0, 1, 0, 1}, {{0, 2}, {1, 3}}}},
      // The traversal reaches 4 before 1; the list stays ascending.
      {"reached out of order", graph(5, {{0, 4}, {4, 1}, {2, 3}}), {{0, 0, 1, 1, 0}, {{0, 1, 4}, {2, 3}}}},
  };
  for (const auto& c : cases) {
    auto r = connected_components(c.topology);
    ASSERT_TRUE(r.has_value()) << c.name;
    EXPECT_EQ(*r, c.expected) << c.name;
  }
}

TEST(ConnectedComponents, QueryGraphsByTheirNeighbourLists) {
  model::query::QueryGraph q;
  q.atoms.resize(4);
  // The bond list is left empty, so the pairing of atoms 0 and 2 can come only from these entries.
  // Atoms 1 and 3 have none and form components 1 and 2.
  q.adjacency = {{{2, 0}}, {}, {{0, 0}}, {}};
  auto r = query_graph_components(q);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, (ConnectedComponents{{0, 1, 0, 2}, {{0, 2}, {1}, {3}}}));
}

TEST(ConnectedComponents, LongChainsNeedNoDeepCallStack) {
  std::vector<model::Bond> bonds;
  const size_t n = 200000;
  // The 199999 bonds make one chain, so one recursive call per atom would nest 200000 deep.
  for (size_t i = 0; i + 1 < n; ++i) bonds.push_back(model::testing::bond(i, i, i + 1));
  auto r = connected_components(graph(n, std::move(bonds)));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->components.size(), 1u);
}

TEST(ShortestPath, BreadthFirstWithEarlierEntriesWinning) {
  const model::TopologyBlock ring = graph(6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}});
  EXPECT_EQ(shortest_path(ring, 0, 3).value(), (std::vector<size_t>{0, 1, 2, 3}));
  EXPECT_EQ(shortest_path(ring, 0, 4).value(), (std::vector<size_t>{0, 5, 4}));
  EXPECT_EQ(shortest_path(graph(2, {{0, 1}}), 1, 0).value(), (std::vector<size_t>{1, 0}));
  // An unreachable end is a success with an empty path, unlike the errors below.
  EXPECT_TRUE(shortest_path(graph(3, {{0, 1}}), 0, 2).value().empty());

  const model::TopologyBlock two = graph(2, {{0, 1}});
  // Atom 5 to atom 5 breaks both rules; the expected message shows that range is tested before
  // distinctness.
  const struct {
    size_t begin, end;
    const char* message;
  } errors[] = {
      {5, 5, "begin atom 5 is out of range for 2 atoms"},
      {0, 2, "end atom 2 is out of range for 2 atoms"},
      {1, 1, "shortest-path endpoints must be distinct (both were atom 1)"},
  };
  for (const auto& e : errors) {
    auto r = shortest_path(two, e.begin, e.end);
    ASSERT_FALSE(r.has_value()) << e.message;
    EXPECT_EQ(r.error().message(), e.message);
  }
}

}  // namespace
}  // namespace brevantis::paths
