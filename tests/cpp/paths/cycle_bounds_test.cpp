/*
 * Checks two figures taken from a graph's rings, the length of its shortest cycle and the atom
 * count of its largest piece without bridge bonds, and then the containment test that compares
 * such figures. The table fixes the figures, and its graphs are used again for the comparisons.
 */
#include <gtest/gtest.h>

#include "graph_fixtures.hpp"
#include "paths/cycle_bounds.hpp"

namespace brevantis::paths {
namespace {

using graph_testing::graph;

TEST(CycleBounds, ShortestCycleAndLargestBridgelessPiece) {
  constexpr uint32_t kNone = CycleBounds::kNone;
  struct Case {
    const char* name;
    model::TopologyBlock graph;
    uint32_t shortest;
    uint32_t piece;
  };
  // Pieces are split at bridge bonds, not at shared atoms: a joining bond leaves rings of 3 and 5
  // apart, while a spiro atom gives one piece of 5. kNone stands for the chain and the ten-ring
  // alike; the piece size, 0 or 10, tells them apart.
  const Case cases[] = {
      {"chain", graph(4, {{0, 1}, {1, 2}, {2, 3}}), kNone, 0},
      {"triangle with a tail", graph(5, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}}), 3, 3},
      {"two rings joined by a bond", graph(8, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 3}}),
       3, 5},
      {"spiro atom joins two triangles", graph(5, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 2}}), 3, 5},
      {"fused squares", graph(6, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {2, 4}, {4, 5}, {5, 3}}), 4, 6},
      {"nine-ring", graph(9, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 0}}), 9, 9},
      {"ten-ring is past the tracked lengths",
       graph(10, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 0}}), kNone, 10},
      {"even ring closes on one atom", graph(8, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 0}}),
       8, 8},
  };
  for (const Case& c : cases) {
    const CycleBounds b = cycle_bounds(c.graph);
    EXPECT_EQ(b.shortest_cycle, c.shortest) << c.name;
    EXPECT_EQ(b.largest_cyclic_piece, c.piece) << c.name;
  }
  // The indexes follow the table's order. The fused squares give (4, 6) and the tailed triangle
  // (3, 3), so the squares have no cycle as short as 3 and the triangle's piece is too small for 6
  // atoms.
  const CycleBounds square = cycle_bounds(cases[4].graph), triangle = cycle_bounds(cases[1].graph);
  EXPECT_TRUE(square.could_hold(square));
  EXPECT_FALSE(square.could_hold(triangle));
  EXPECT_FALSE(triangle.could_hold(square));
  EXPECT_TRUE(triangle.could_hold(cycle_bounds(cases[0].graph)));
}

}  // namespace
}  // namespace brevantis::paths
