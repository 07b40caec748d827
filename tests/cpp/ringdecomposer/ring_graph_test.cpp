/*
 * Builds the same graphs along several routes and requires equal edges, neighbour lists and
 * lookups from each. Adding edge by edge is the yardstick: assign is compared with add_edge, and
 * assign_edges, whose lists are linked on first reading, is compared with assign. Each bulk build
 * refills a graph that already held another one, and is then grown further, so leftovers from the
 * earlier contents would show. The last test fixes the wording and numbering of the errors.
 */
#include "ringdecomposer/ring_graph.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "ringdecomposer/decomposer_errors.hpp"

namespace brevantis::ringdecomposer {
namespace {

TEST(RingGraph, AddEdgeRefusesBadEdgesAndChangesNothing) {
  struct Case {
    const char* name;
    size_t from;
    size_t to;
    RingDecomposerError error;
  };
  // The graph has nodes 0 to 4 and the edge 1–2. With 9 and 7 both out of range, the first
  // argument is the one reported. A duplicate is reported in the order the caller gave, {2, 1} or
  // {1, 2}, although the edge is stored only one way.
  const Case cases[] = {
      {"self loop", 3, 3, RingDecomposerError::SelfLoop{3}},
      {"second endpoint out of range", 0, 7, RingDecomposerError::NodeOutOfRange{7, 5}},
      {"first endpoint reported first", 9, 7, RingDecomposerError::NodeOutOfRange{9, 5}},
      {"duplicate in the caller's order", 2, 1, RingDecomposerError::DuplicateEdge{2, 1}},
      {"duplicate in stored order", 1, 2, RingDecomposerError::DuplicateEdge{1, 2}},
  };
  for (const Case& c : cases) {
    RingGraph g(5);
    ASSERT_TRUE(g.add_edge(1, 2));
    const RingGraph before = g;
    auto result = g.add_edge(c.from, c.to);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
    EXPECT_EQ(g, before) << c.name;
    // Node 1 has the edge to 2 alone. A duplicate linked into its list before being refused would
    // raise the degree to 2.
    EXPECT_EQ(g.degree(1), 1u) << c.name;
  }
}

TEST(RingGraph, EdgesStoreSmallerEndpointFirstAndListInInsertionOrder) {
  RingGraph g(4);
  // The returned id is the edge's position in insertion order, counted from 0.
  EXPECT_EQ(g.add_edge(2, 0).value(), 0u);
  EXPECT_EQ(g.add_edge(3, 1).value(), 1u);
  EXPECT_EQ(g.add_edge(0, 3).value(), 2u);
  EXPECT_EQ(g.edge(1), (RingEdge{1, 3}));
  EXPECT_EQ(g.edge(0), (RingEdge{0, 2}));

  // Each entry pairs a neighbour with the id of the edge leading to it: node 0 reaches 2 by edge 0
  // and 3 by edge 2.
  EXPECT_EQ(g.adjacency_list(0), (std::vector<RingNeighbor>{{2, 0}, {3, 2}}));
  // Neighbour 1 comes before 0 because edge 1 was added before edge 2; lists are not sorted by
  // neighbour.
  EXPECT_EQ(g.adjacency_list(3), (std::vector<RingNeighbor>{{1, 1}, {0, 2}}));
  EXPECT_EQ(g.adjacency_list(1), (std::vector<RingNeighbor>{{3, 1}}));
  EXPECT_EQ(g.degree(3), 2u);

  EXPECT_EQ(g.edge_id(3, 0).value(), 2u);
  EXPECT_EQ(g.edge_id(0, 3).value(), 2u);
  EXPECT_EQ(g.edge_id(1, 2).error(), (RingDecomposerError::EdgeNotFound{1, 2}));
  // Looking up a node outside the graph is an ordinary miss, whereas add_edge reports such a node
  // as out of range.
  EXPECT_EQ(g.edge_id(9, 0).error(), (RingDecomposerError::EdgeNotFound{9, 0}));
}

TEST(RingGraph, EdgeLookupSurvivesGrowthAndReservation) {
  // Enough edges to regrow the endpoint index several times, and the same
  // graph built into reserved room.
  const size_t n = 300;
  for (bool reserved : {false, true}) {
    RingGraph g(n);
    if (reserved) g.reserve(n * n / 14);
    size_t id = 0;
    for (size_t a = 0; a < n; ++a) {
      // Joins nodes whose distance is 1, 8, 15 and so on, passing the larger one first. The
      // lookups below ask with the smaller one first and must get the same ids.
      for (size_t b = a + 1; b < n; b += 7) EXPECT_EQ(g.add_edge(b, a).value(), id++);
    }
    id = 0;
    for (size_t a = 0; a < n; ++a) {
      for (size_t b = a + 1; b < n; b += 7) EXPECT_EQ(g.find_edge(a, b), id++);
      // A distance of 2 is never among those added, so this pair must be missing however full the
      // index is. The bound keeps the second node inside the graph.
      if (a + 2 < n) {
        EXPECT_EQ(g.find_edge(a, a + 2), std::nullopt);
      }
    }
  }
}

TEST(RingGraph, AssignBuildsWhatAddingEdgeByEdgeBuilds) {
  // The one-go build lays edges out in place until a node would need the
  // endpoint index or an edge is refused; from there it must go on exactly as
  // add_edge does, and the storage it refills must not leak the graph it held.
  using Edges = std::vector<std::pair<uint32_t, uint32_t>>;
  Edges hub;
  // Node 0 gets 20 neighbours, enough to need the endpoint index. The edge 3–4 added next joins
  // two nodes of low degree once that index exists.
  for (uint32_t v = 1; v <= 20; ++v) hub.push_back({0, v});
  hub.push_back({3, 4});
  Edges late_duplicate = hub;
  // Repeats the edge 0–17 with its ends swapped, as the last entry, so 21 edges are already in
  // place when the refusal comes.
  late_duplicate.push_back({17, 0});
  struct Case {
    const char* name;
    size_t nodes;
    Edges edges;
  };
  const Case cases[] = {
      {"fused rings",
       10,
       {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {4, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 5}}},
      {"no edges", 3, {}},
      {"node past the index degree", 21, hub},
      {"duplicate once the index exists", 21, late_duplicate},
      {"self loop", 4, {{0, 1}, {2, 2}, {1, 3}}},
      {"endpoint out of range", 4, {{0, 1}, {1, 9}}},
      {"duplicate in reverse order", 4, {{0, 1}, {1, 2}, {2, 0}, {1, 0}}},
  };
  // Shared by all the cases on purpose: it starts with 30 nodes, more than any case has, and each
  // later case refills what the one before left behind.
  RingGraph reused(30);
  for (uint32_t v = 0; v + 1 < 30; ++v) ASSERT_TRUE(reused.add_edge(v, v + 1));
  for (const Case& c : cases) {
    // Stops at the first refused edge and keeps those before it. In the self-loop case that leaves
    // 0–1 alone: 2–2 is refused and 1–3 is never tried.
    RingGraph expected(c.nodes);
    std::optional<RingDecomposerError> error;
    for (auto [a, b] : c.edges) {
      auto added = expected.add_edge(a, b);
      if (!added) {
        error = added.error();
        break;
      }
    }
    auto assigned = reused.assign(c.nodes, c.edges);
    EXPECT_EQ(assigned.has_value(), !error.has_value()) << c.name;
    if (!assigned && error) {
      EXPECT_EQ(assigned.error(), *error) << c.name;
    }
    // Compared after failures too, so a refused assign must leave the new node count and the edges
    // before the bad one, not the graph it held earlier.
    EXPECT_EQ(reused, expected) << c.name;
    for (size_t v = 0; v < c.nodes; ++v) {
      EXPECT_EQ(reused.adjacency_list(v), expected.adjacency_list(v)) << c.name << " node " << v;
      for (size_t w = 0; w < c.nodes; ++w)
        EXPECT_EQ(reused.find_edge(v, w), expected.find_edge(v, w)) << c.name;
    }
    // Growing on from the assigned graph behaves as growing the other.
    EXPECT_EQ(reused.add_edge(1, c.nodes - 1).has_value(), expected.add_edge(1, c.nodes - 1).has_value())
        << c.name;
    // In the self-loop case the edge grown here is 1–3, the very one after the refusal. Had assign
    // gone on past the bad edge, it would now be a duplicate and the two graphs would disagree.
    EXPECT_EQ(reused, expected) << c.name;
  }
}

TEST(RingGraph, AssignedEdgesLinkIntoWhatAssignBuilds) {
  // Random simple graphs laid out from their edges alone, their lists linked
  // by the first reader; every fourth graph has a hub of up to 19
  // neighbours, past the degree that needs the endpoint index.
  std::mt19937 random(7);
  RingGraph reused(40);
  for (uint32_t v = 0; v + 1 < 40; ++v) ASSERT_TRUE(reused.add_edge(v, v + 1));
  for (int round = 0; round < 200; ++round) {
    const size_t n = 1 + random() % 24;
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    // Marks joined pairs in both directions, so loops and repeats are dropped before the build and
    // the edge list describes a simple graph.
    std::vector<std::vector<uint8_t>> joined(n, std::vector<uint8_t>(n, 0));
    const bool hub = round % 4 == 3 && n > 2;
    for (size_t tries = 0; tries < 3 * n; ++tries) {
      // In hub rounds every second try starts at node 0, which gathers many neighbours while the
      // other tries spread over the graph.
      const auto a = static_cast<uint32_t>(hub && tries % 2 == 0 ? 0 : random() % n);
      const auto b = static_cast<uint32_t>(random() % n);
      if (a == b || joined[a][b] != 0) continue;
      joined[a][b] = joined[b][a] = 1;
      edges.emplace_back(a, b);
    }
    RingGraph expected(n);
    ASSERT_TRUE(expected.assign(n, edges));
    // Edges are supplied by a callback from edge id to endpoints, so the position in the list
    // becomes the id, as with assign.
    reused.assign_edges(n, edges.size(),
                        [&](size_t e) { return std::pair<size_t, size_t>(edges[e].first, edges[e].second); });
    EXPECT_EQ(reused, expected) << "round " << round;
    // A copy taken before the lists are linked, and several threads reading
    // one graph at once, see them whole.
    const RingGraph copy = reused;
    // One result list per thread, so the readers share nothing but the graph, and whichever comes
    // first has to link its lists while the other may be reading.
    std::vector<std::vector<RingNeighbor>> seen[2];
    std::thread readers[2];
    for (int t = 0; t < 2; ++t) {
      // The thread number is captured by value because the loop changes it while the thread may
      // still be running.
      readers[t] = std::thread([&, t] {
        for (size_t v = 0; v < n; ++v) seen[t].push_back(copy.adjacency_list(v));
      });
    }
    // Both readers must finish before their results are compared below.
    for (std::thread& reader : readers) reader.join();
    for (size_t v = 0; v < n; ++v) {
      for (int t = 0; t < 2; ++t)
        EXPECT_EQ(seen[t][v], expected.adjacency_list(v)) << "round " << round << " node " << v;
      EXPECT_EQ(reused.degree(v), expected.degree(v)) << "round " << round;
      for (size_t w = 0; w < n; ++w) EXPECT_EQ(reused.find_edge(v, w), expected.find_edge(v, w)) << round;
    }
    // Growth goes on from the laid-out graph as from the other.
    for (const auto& [a, b] : {std::pair<size_t, size_t>{0, n - 1}, {n / 2, n - 1}}) {
      // Whether the edge is accepted depends on the round: it may already exist, and with one node
      // both pairs are the loop 0–0. Only agreement between the two graphs is required.
      EXPECT_EQ(reused.add_edge(a, b).has_value(), expected.add_edge(a, b).has_value()) << round;
      EXPECT_EQ(reused, expected) << "round " << round;
      EXPECT_EQ(reused.adjacency_list(a), expected.adjacency_list(a)) << "round " << round;
      EXPECT_EQ(reused.find_edge(a, b), expected.find_edge(a, b)) << "round " << round;
    }
  }
}

TEST(RingDecomposerErrorText, MessagesAndDebugTexts) {
  struct Case {
    RingDecomposerError error;
    const char* message;
    const char* debug;
  };
  // Rows must stay in the order of the error's variants, because the loop compares each row's
  // position with variant_index. A new variant needs its row at the matching place.
  const Case cases[] = {
      {RingDecomposerError::NodeOutOfRange{7, 5}, "node index 7 out of range for graph with 5 nodes",
       "NodeOutOfRange { node: 7, node_count: 5 }"},
      {RingDecomposerError::SelfLoop{3}, "self-loop at node 3 is not allowed", "SelfLoop { node: 3 }"},
      {RingDecomposerError::DuplicateEdge{2, 1}, "duplicate edge between 2 and 1",
       "DuplicateEdge { from: 2, to: 1 }"},
      {RingDecomposerError::EmptyGraph{}, "graph has no nodes", "EmptyGraph"},
      {RingDecomposerError::EdgeNotFound{4, 0}, "edge not found between node 4 and node 0",
       "EdgeNotFound { from: 4, to: 0 }"},
      {RingDecomposerError::RelevantCycleCountOverflow{},
       "relevant-cycle count exceeds the finite RDL counting range", "RelevantCycleCountOverflow"},
      {RingDecomposerError::InvalidShortestPathDag{2, 6},
       "invalid shortest-path DAG while counting paths from 2 to 6",
       "InvalidShortestPathDag { root: 2, target: 6 }"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.debug_text(), c.debug);
    EXPECT_EQ(c.error.variant_index(), i);
    // None of these errors wraps another one, so there is no cause to report.
    EXPECT_EQ(c.error.cause(), nullptr);
  }
}

}  // namespace
}  // namespace brevantis::ringdecomposer
