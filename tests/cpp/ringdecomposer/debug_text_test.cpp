/*
 * Pins the exact debug text of a graph and of its ring decomposition, so a changed field order,
 * spacing or number format fails here. Small graphs go through compute, and the resulting parts
 * are compared whole, then the full text by fragments.
 */
#include <gtest/gtest.h>

#include "graphs.hpp"
#include "ringdecomposer/compute.hpp"
#include "ringdecomposer/decomposition.hpp"
#include "ringdecomposer/restore.hpp"

namespace brevantis::ringdecomposer {
namespace {

TEST(RingDebugText, EmptyGraph) {
  EXPECT_EQ(debug_string(RingGraph(0)),
            "RingGraph { node_count: 0, adjacency: [], edges: [], edge_ids_by_endpoints: {} }");
}

TEST(RingDebugText, TriangleDecomposition) {
  // Edges added as 2–1, 0–2, 1–0: endpoints are stored smaller first, the
  // map lists pairs in ascending order.
  const RingDecomposition d = compute(testing::make_graph(3, {{2, 1}, {0, 2}, {1, 0}})).value();
  // Adjacency pairs are (neighbour, edge id) in insertion order: node 0 lists (2, 1) before (1, 2)
  // because edge 0–2 was added before 1–0.
  const std::string graph =
      "RingGraph { node_count: 3, adjacency: [[(2, 1), (1, 2)], [(2, 0), (0, 2)], [(1, 0), (0, 1)]], edges: "
      "[RingEdge { id: 0, from: 1, to: 2 }, RingEdge { id: 1, from: 0, to: 2 }, RingEdge { id: 2, from: 0, "
      "to: 1 "
      "}], edge_ids_by_endpoints: {(0, 1): 2, (0, 2): 1, (1, 2): 0} }";
  EXPECT_EQ(debug_string(d.graph), graph);
  EXPECT_EQ(debug_string(d.urfs), "[RingFamily { nodes: [1, 2, 0], edges: [0, 1, 2] }]");
  // Root, p and q are component indices: through original_nodes [1, 2, 0], root 2 is graph node 0,
  // p is 2 and q is 1.
  EXPECT_EQ(
      debug_string(persistence::stored_form(d.components[0]).cycle_families),
      "[RingCycleFamily { weight: 3, root: 2, p: 1, q: 0, x: None, prototype: [true, true, true], relevant: "
      "true }]");
  const std::string text = debug_string(d);
  EXPECT_TRUE(text.starts_with("RingDecomposition { graph: RingGraph { node_count: 3,")) << text;
  // The count is a floating-point value, so a whole number must keep its ".0".
  EXPECT_NE(text.find("relevant_cycle_count: 1.0, components: [RingComponent { graph: RingGraph {"),
            std::string::npos)
      << text;
  EXPECT_NE(
      text.find("original_nodes: [1, 2, 0], original_edges: [0, 1, 2], predecessor: [[Some(0), Some(0), "
                "Some(0)], "),
      std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with("prototype_counts: [1], relations: [[[true]]], urfs: [[0]] }] }")) << text;
}

}  // namespace
}  // namespace brevantis::ringdecomposer
