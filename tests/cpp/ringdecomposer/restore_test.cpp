/*
 * Takes a computed decomposition of norbornane apart into the pieces restore_decomposition accepts
 * and checks both directions. Intact pieces must give back a result equal to the computed one, and
 * pieces damaged in one respect must be refused with an exact message. norbornane_parts supplies
 * both tests, returning a new set by value each time, so one case's edit cannot reach the next.
 * The round-trip test adds long single cycles and graphs restored without families or components.
 */
#include "ringdecomposer/restore.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string_view>

#include "graphs.hpp"
#include "ringdecomposer/compute.hpp"

namespace brevantis::ringdecomposer::persistence {
namespace {

// The four arguments of restore_decomposition, held as plain members so that a test can change one
// and leave the others consistent with each other.
struct Parts {
  RingGraph graph;
  std::vector<RingFamily> urfs;
  std::vector<StoredRingComponent> components;
  double count = 0;

  // Being const, this passes the parts on as they stand, so one set of parts can be restored
  // without the call altering it.
  auto restore() const { return restore_decomposition(graph, urfs, components, count); }
};

// Norbornane: one component, two five-ring families, each its own unique ring
// family. Family 0 is odd: root 3, p 0, q 1.
Parts norbornane_parts() {
  RingDecomposition d = compute(testing::norbornane()).value();
  // The component list starts empty because components need converting one by one with stored_form
  // below, while the graph, families and count are taken directly from the result.
  Parts parts{d.graph, d.urfs.to_families(), {}, d.relevant_cycle_count};
  for (const RingComponent& c : d.components) parts.components.push_back(stored_form(c));
  return parts;
}

TEST(RestoreDecomposition, RoundTripAndTrivialForms) {
  const RingDecomposition computed = compute(testing::norbornane()).value();
  // The temporary Parts is destroyed at the end of this statement, so the checks below also need a
  // result that does not refer back to its inputs.
  auto restored = norbornane_parts().restore();
  ASSERT_TRUE(restored);
  EXPECT_EQ(*restored, computed);
  // What equality leaves out is noted again from the restored nodes.
  ASSERT_EQ(restored->components.size(), computed.components.size());
  for (size_t k = 0; k < computed.components.size(); ++k)
    EXPECT_EQ(restored->components[k].nodes_ascend, computed.components[k].nodes_ascend) << k;

  // Long cycles, of even and odd length, keep their family root's lists
  // alone.
  for (const size_t n : {100, 101}) {
    // In the even cycle the two chains from the root meet at a node x; in the odd one they end at
    // p and q, which an edge joins. Running 100 and 101 covers both forms.
    const RingDecomposition cycle = compute(testing::ring(n)).value();
    std::vector<StoredRingComponent> stored;
    for (const RingComponent& c : cycle.components) stored.push_back(stored_form(c));
    auto back =
        restore_decomposition(cycle.graph, cycle.urfs.to_families(), stored, cycle.relevant_cycle_count);
    ASSERT_TRUE(back) << n;
    EXPECT_EQ(*back, cycle) << n;
  }

  // Neither families nor components: the count is taken as stored.
  auto bare = restore_decomposition(testing::ring(4), {}, {}, 7.0);
  ASSERT_TRUE(bare);
  // The graph is a single four-ring, yet 7 comes back: with no components given, the count is not
  // recomputed from the graph. It must still be a finite whole number that is not negative, as the
  // refusal cases show.
  EXPECT_EQ(bare->relevant_cycle_count, 7.0);
  EXPECT_EQ(bare->graph, testing::ring(4));
  EXPECT_TRUE(bare->components.empty());

  // Minus zero compares equal to zero, so it passes as a count although its sign bit is set,
  // unlike the -1 refused in the next test. One node without edges is also enough of a graph.
  EXPECT_TRUE(restore_decomposition(RingGraph(1), {}, {}, -0.0));
}

TEST(RestoreDecomposition, RefusesInconsistentParts) {
  // At least two cases expect each of these texts, so a message alone does not tell which check
  // refused. The case name printed on failure does.
  constexpr std::string_view kCount = "invalid RDL graph or relevant-cycle count";
  constexpr std::string_view kFamilyIndex = "RDL family index out of range";
  constexpr std::string_view kFamilyCount = "RDL component/global family count mismatch";
  constexpr std::string_view kDimensions = "invalid RDL cyclic component dimensions";
  constexpr std::string_view kPathDims = "invalid RDL shortest-path dimensions";
  constexpr std::string_view kPathRow = "invalid RDL shortest-path row";
  constexpr std::string_view kDagEdge = "invalid RDL shortest-path DAG edge";
  constexpr std::string_view kPrototype = "invalid RDL cycle-family prototype";
  constexpr std::string_view kRelationDims = "invalid RDL family-relation dimensions";
  constexpr std::string_view kMembership = "invalid RDL relevant family membership";
  using Edit = std::function<void(Parts&)>;
  // One way to damage valid parts. The edit changes them in place and the message is the whole
  // error text expected, not a fragment of it.
  struct Case {
    const char* name;
    Edit edit;
    std::string_view message;
  };
  // The reference in the return type matters: returning by value would let the edits change a copy
  // and leave the parts valid. It needs at least one component, so edits that remove them all do
  // not use it.
  const auto comp = [](Parts& p) -> StoredRingComponent& { return p.components[0]; };
  // Norbornane has nodes 0 to 6 and edges 0 to 7, so 7 and 8 are the first indices out of range.
  // For the DAG cases, node 0 lies two steps from root 3, through 6. Node 2 is not a neighbour of
  // 0; node 1 is, but is itself two steps from 3, so stepping there gets no closer. Giving family
  // 0 an x turns it into an even family, whose p and q must both join x: x = 2 fails because 0 and
  // 2 share no edge.
  const Case cases[] = {
      {"fractional count", [](Parts& p) { p.count = 2.5; }, kCount},
      {"infinite count", [](Parts& p) { p.count = std::numeric_limits<double>::infinity(); }, kCount},
      {"NaN count", [](Parts& p) { p.count = std::nan(""); }, kCount},
      {"negative count", [](Parts& p) { p.count = -1; }, kCount},
      {"graph without nodes",
       [](Parts& p) {
         // Families, components and count are reset along with the graph, so that the missing
         // nodes are the only thing left to refuse.
         p = Parts{};
         p.graph = RingGraph(0);
       },
       kCount},
      {"family node outside the graph", [](Parts& p) { p.urfs[1].nodes.push_back(7); }, kFamilyIndex},
      {"family edge outside the graph", [](Parts& p) { p.urfs[0].edges.push_back(8); }, kFamilyIndex},
      {"families without components", [](Parts& p) { p.components.clear(); }, kFamilyCount},
      {"global family missing", [](Parts& p) { p.urfs.pop_back(); }, kFamilyCount},
      {"component of 3 nodes and 2 edges",
       [&](Parts& p) {
         // Three nodes joined by two edges form a path, which cannot hold a ring. Both maps are
         // cut to 3 and 2 entries to match, so their lengths are not what gets refused.
         comp(p).graph = testing::make_graph(3, {{0, 1}, {1, 2}});
         comp(p).original_nodes.resize(3);
         comp(p).original_edges.resize(2);
       },
       kDimensions},
      {"node map too short", [&](Parts& p) { comp(p).original_nodes.pop_back(); }, kDimensions},
      {"edge map too long", [&](Parts& p) { comp(p).original_edges.push_back(0); }, kDimensions},
      {"component node outside the graph", [&](Parts& p) { comp(p).original_nodes[2] = 7; },
       "RDL component node out of range"},
      {"component node repeated", [&](Parts& p) { comp(p).original_nodes[2] = 0; },
       "duplicate RDL component node"},
      {"component edge outside the graph", [&](Parts& p) { comp(p).original_edges[3] = 8; },
       "RDL component edge out of range"},
      {"component edge repeated", [&](Parts& p) { comp(p).original_edges[3] = 1; },
       "duplicate RDL component edge"},
      {"component edges exchanged",
       [&](Parts& p) { std::swap(comp(p).original_edges[0], comp(p).original_edges[1]); },
       "RDL component edge mapping mismatch"},
      {"predecessor row missing", [&](Parts& p) { comp(p).predecessor.pop_back(); }, kPathDims},
      {"distance row too short", [&](Parts& p) { comp(p).distance[4].pop_back(); }, kPathDims},
      {"reachable row too long", [&](Parts& p) { comp(p).reachable[0].push_back(false); }, kPathDims},
      {"directed-path table missing", [&](Parts& p) { comp(p).directed_paths.pop_back(); }, kPathDims},
      {"root not its own predecessor", [&](Parts& p) { comp(p).predecessor[2][2] = 1; }, kPathRow},
      {"root at a distance from itself", [&](Parts& p) { comp(p).distance[2][2] = 1; }, kPathRow},
      {"distance beyond the component", [&](Parts& p) { comp(p).distance[5][1] = 7; }, kPathRow},
      {"predecessor beyond the component", [&](Parts& p) { comp(p).predecessor[5][1] = 7; }, kPathRow},
      {"reachable flag the graph does not give",
       [&](Parts& p) { comp(p).reachable[3][0] = !comp(p).reachable[3][0]; }, kPathRow},
      {"predecessor the graph does not give",
       [&](Parts& p) { comp(p).predecessor[5][1] = (comp(p).predecessor[5][1].value() + 1) % 7; }, kPathRow},
      {"directed-path table short of a list", [&](Parts& p) { comp(p).directed_paths[1].pop_back(); },
       kPathRow},
      {"DAG step to a non-neighbour", [&](Parts& p) { comp(p).directed_paths[3][0].push_back(2); }, kDagEdge},
      {"DAG step that does not approach the root",
       [&](Parts& p) { comp(p).directed_paths[3][0].push_back(1); }, kDagEdge},
      {"DAG step beyond the component", [&](Parts& p) { comp(p).directed_paths[3][0].push_back(9); },
       kDagEdge},
      {"family root beyond the component", [&](Parts& p) { comp(p).cycle_families[0].root = 7; }, kPrototype},
      {"even family's x beyond the component", [&](Parts& p) { comp(p).cycle_families[0].x = 7; },
       kPrototype},
      {"prototype of the wrong length", [&](Parts& p) { comp(p).cycle_families[0].prototype = BitVector(9); },
       kPrototype},
      {"weight disagreeing with the prototype", [&](Parts& p) { comp(p).cycle_families[1].weight = 6; },
       kPrototype},
      {"odd family without its closing edge", [&](Parts& p) { comp(p).cycle_families[0].q = 4; },
       "missing RDL cycle-family closing edge"},
      {"even family without its closing node", [&](Parts& p) { comp(p).cycle_families[0].x = 2; },
       "missing RDL cycle-family closing edge"},
      {"path that stops short of the root", [&](Parts& p) { comp(p).directed_paths[3][6].clear(); },
       "incomplete RDL cycle-family path"},
      {"class counts not adding up", [&](Parts& p) { comp(p).prototype_counts[0] = 3; }, kRelationDims},
      {"class counts overflowing",
       [&](Parts& p) {
         // The sum wraps: the largest size_t plus 3 is 2, exactly the number of families here.
         // Comparing the wrapped total alone would accept these counts, so the overflow itself has
         // to be noticed.
         comp(p).prototype_counts = {std::numeric_limits<size_t>::max(), 3};
       },
       kRelationDims},
      {"relation matrix missing", [&](Parts& p) { comp(p).relations.clear(); }, kRelationDims},
      {"relation row too short", [&](Parts& p) { comp(p).relations[0][1].pop_back(); }, kRelationDims},
      {"empty unique ring family", [&](Parts& p) { comp(p).urfs[0].clear(); },
       "empty RDL unique ring family"},
      {"member beyond the families", [&](Parts& p) { comp(p).urfs[0] = {2}; }, kFamilyIndex},
      {"family listed twice", [&](Parts& p) { comp(p).urfs[1] = {0}; }, kMembership},
      {"family repeated within one",
       [&](Parts& p) {
         // Index 0 is in range and the list is not empty, so only a check for repeats within a
         // single list can refuse this.
         comp(p).urfs[0] = {0, 0};
       },
       kMembership},
      {"irrelevant member", [&](Parts& p) { comp(p).cycle_families[1].relevant = false; }, kMembership},
      {"relevant family left out",
       [&](Parts& p) {
         // The last ring family goes from both the component and the global list. Dropping it from
         // one side alone would end in the family count mismatch before membership was looked at.
         comp(p).urfs.pop_back();
         p.urfs.pop_back();
       },
       "incomplete RDL relevant family membership"},
  };
  for (const Case& c : cases) {
    // Built anew for each case, since an edit left over from an earlier case could be refused
    // first and hide the check meant here.
    Parts parts = norbornane_parts();
    c.edit(parts);
    auto result = parts.restore();
    // Stops the whole test at the first case that is accepted, because there is no error to read
    // below; a wrong message only records a failure and lets the later cases run.
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.message) << c.name;
  }
}

}  // namespace
}  // namespace brevantis::ringdecomposer::persistence
