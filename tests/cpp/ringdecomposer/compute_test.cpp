#include "ringdecomposer/compute.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "graphs.hpp"
#include "ringdecomposer/component_memo.hpp"
#include "ringdecomposer/family_paths.hpp"
#include "ringdecomposer/shortest_paths.hpp"

namespace brevantis::ringdecomposer {
namespace {

using testing::make_graph;

// Many families are sorted by weight in place, apart from the insertion sort
// of a few: either way the families must come in the order a stable sort of
// the search's families gives, prototypes along.
TEST(Compute, FamiliesComeStablySortedByWeight) {
  for (const size_t k : {size_t{3}, size_t{5}, size_t{40}}) {
    const RingDecomposition d = compute(testing::ladder(k), FamilyReach::whole).value();
    ASSERT_EQ(d.components.size(), 1u);
    const ComponentCore& core = *d.components[0].core;
    ComponentOrder order;
    order.assign(core.graph);
    const CycleFamilySearch search = cycle_family_prototypes(core.graph, order);
    std::vector<RingCycleFamily> expected = search.cycle_families;
    std::ranges::stable_sort(expected, {}, &RingCycleFamily::weight);
    ASSERT_EQ(core.cycle_families.size(), expected.size()) << k;
    for (size_t i = 0; i < expected.size(); ++i) {
      const RingCycleFamily& got = core.cycle_families[i];
      const RingCycleFamily& want = expected[i];
      ASSERT_TRUE(got.weight == want.weight && got.root == want.root && got.p == want.p && got.q == want.q &&
                  got.x == want.x && core.prototype(got) == search.prototype(want))
          << k << " " << i;
    }
  }
}

TEST(Compute, GraphWithoutNodesFails) {
  auto result = compute(RingGraph(0));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), RingDecomposerError::EmptyGraph{});
}

TEST(Compute, GraphsWithoutCyclesGiveNothing) {
  struct Case {
    const char* name;
    RingGraph graph;
  };
  const Case cases[] = {
      {"single node", RingGraph(1)},
      {"isolated nodes", RingGraph(4)},
      {"tree", make_graph(6, {{0, 1}, {1, 2}, {1, 3}, {3, 4}, {3, 5}})},
      {"forest with an isolated node", make_graph(5, {{0, 1}, {3, 4}})},
  };
  for (const Case& c : cases) {
    auto result = compute(c.graph);
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(result->graph, c.graph) << c.name;
    EXPECT_TRUE(result->urfs.empty()) << c.name;
    EXPECT_TRUE(result->components.empty()) << c.name;
    EXPECT_EQ(result->relevant_cycle_count, 0.0) << c.name;
  }
}

// The forest test that lets `compute` skip the split must say what the split
// says: no biconnected component holds more than one edge. Cyclic cases
// with fewer edges than nodes and trees joined out of order show a union
// that looks at the wrong ends; the long chain is deeper than any ring
// system.
TEST(Compute, ForestTestAgreesWithTheSplit) {
  std::vector<std::pair<size_t, size_t>> chain;
  for (size_t v = 0; v + 1 < 5000; ++v) chain.emplace_back(v, v + 1);
  std::vector<std::pair<size_t, size_t>> chain_closed = chain;
  chain_closed.emplace_back(0, 4999);
  const struct {
    const char* name;
    RingGraph graph;
  } cases[] = {
      {"single node", RingGraph(1)},
      {"isolated nodes", RingGraph(4)},
      {"tree", make_graph(6, {{0, 1}, {1, 2}, {1, 3}, {3, 4}, {3, 5}})},
      {"trees joined by a later edge", make_graph(6, {{4, 5}, {0, 1}, {2, 3}, {1, 4}, {3, 5}})},
      {"long chain", make_graph(5000, chain)},
      {"long chain closed into one ring", make_graph(5000, chain_closed)},
      {"triangle beside isolated nodes", make_graph(6, {{0, 1}, {1, 2}, {0, 2}})},
      {"ring closed by joined trees", make_graph(7, {{5, 6}, {0, 1}, {2, 3}, {1, 5}, {3, 6}, {0, 2}})},
      {"ring with a long tail", make_graph(8, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 5}, {5, 6}})},
  };
  for (const auto& c : cases) {
    const BiconnectedSplit split = biconnected_components(c.graph);
    EXPECT_EQ(is_forest(c.graph), split.component_count == c.graph.edge_count()) << c.name;
    const RingDecomposition d = compute(c.graph).value();
    EXPECT_EQ(d.components.empty(), is_forest(c.graph)) << c.name;
  }
}

TEST(Compute, BiconnectedSplitNumbersEdgesInClosingOrder) {
  // Components are numbered as the depth-first search from node 0 closes
  // them: a side atom's edge at once, a ring or bridge when the search
  // returns to the node above it.
  struct Case {
    const char* name;
    RingGraph graph;
    std::vector<size_t> edge_component;
  };
  const Case cases[] = {
      {"path", make_graph(3, {{0, 1}, {1, 2}}), {2, 1}},
      {"forest with an isolated node", make_graph(5, {{1, 2}, {3, 4}}), {1, 2}},
      {"two rings, a bridge and a side atom",
       make_graph(7, {{0, 1}, {1, 2}, {0, 2}, {2, 3}, {3, 4}, {4, 5}, {3, 5}, {5, 6}}),
       {4, 4, 4, 3, 2, 2, 2, 1}},
  };
  for (const Case& c : cases) {
    const BiconnectedSplit split = biconnected_components(c.graph);
    EXPECT_EQ(split.edge_component, c.edge_component) << c.name;
    EXPECT_EQ(split.component_count, std::ranges::max(c.edge_component)) << c.name;
  }
}

TEST(Compute, SixRingRecord) {
  auto result = compute(testing::ring(6));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->relevant_cycle_count, 1.0);
  ASSERT_EQ(result->components.size(), 1u);
  const RingComponent& c = result->components[0];
  EXPECT_EQ(c.original_nodes, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(c.original_edges, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  ASSERT_EQ(c.cycle_families().size(), 1u);
  const RingCycleFamily& f = c.cycle_families()[0];
  EXPECT_EQ(f.weight, 6u);
  EXPECT_EQ(f.x, 2u);
  EXPECT_TRUE(f.relevant);
  EXPECT_EQ(c.prototype_counts(), std::vector<size_t>{1});
  ASSERT_EQ(c.relations().size(), 1u);
  EXPECT_EQ(c.relations()[0].size(), 1u);
  EXPECT_TRUE(c.relations()[0].get(0, 0));
  EXPECT_EQ(c.urfs(), std::vector<std::vector<size_t>>{{0}});
  EXPECT_EQ(result->urfs, (std::vector<RingFamily>{{{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}}}));
}

TEST(Compute, RingFamiliesAndCountsOfKnownGraphs) {
  struct Case {
    const char* name;
    RingGraph graph;
    double count;
    size_t components;
    std::vector<RingFamily> urfs;
  };
  const Case cases[] = {
      {"naphthalene: the perimeter is not relevant",
       testing::naphthalene(),
       2,
       1,
       {{{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}}, {{4, 5, 6, 7, 8, 9}, {4, 6, 7, 8, 9, 10}}}},
      {"norbornane: the six-ring is the sum of the two five-rings",
       testing::norbornane(),
       2,
       1,
       {{{0, 1, 2, 3, 6}, {0, 1, 2, 6, 7}}, {{0, 3, 4, 5, 6}, {3, 4, 5, 6, 7}}}},
      {"bicyclooctane: three relevant six-rings, three families",
       testing::bicyclooctane(),
       3,
       1,
       {{{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
        {{0, 1, 2, 3, 6, 7}, {0, 1, 2, 6, 7, 8}},
        {{0, 3, 4, 5, 6, 7}, {3, 4, 5, 6, 7, 8}}}},
      {"spiro: two components meeting at one node",
       testing::spiro(),
       2,
       2,
       {{{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}}, {{0, 5, 6, 7, 8, 9}, {5, 6, 7, 8, 9, 10}}}},
      {"cubane: six faces, none a sum of the others' shorter cycles",
       testing::cube(),
       6,
       1,
       {{{0, 1, 2, 3}, {0, 1, 3, 5}},
        {{0, 1, 4, 5}, {0, 2, 4, 8}},
        {{0, 2, 4, 6}, {1, 2, 6, 9}},
        {{1, 3, 5, 7}, {3, 4, 7, 10}},
        {{2, 3, 6, 7}, {5, 6, 7, 11}},
        {{4, 5, 6, 7}, {8, 9, 10, 11}}}},
      {"two six-rings around a four-ring: three cycles, two families",
       testing::diamond_with_handle(),
       3,
       1,
       {{{0, 1, 2, 3}, {0, 1, 2, 3}}, {{0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6, 7}}}},
      {"rings joined by a bridge: the search closes the later ring first",
       make_graph(12, {{0, 1},
                       {1, 2},
                       {2, 3},
                       {3, 4},
                       {4, 5},
                       {5, 0},
                       {2, 6},
                       {6, 7},
                       {7, 8},
                       {8, 9},
                       {9, 10},
                       {10, 11},
                       {11, 6}}),
       2,
       2,
       {{{6, 7, 8, 9, 10, 11}, {7, 8, 9, 10, 11, 12}}, {{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}}}},
      {"disjoint rings: the ring of node 0 first, nodes in local order",
       make_graph(8, {{3, 4}, {4, 5}, {5, 3}, {0, 1}, {1, 2}, {2, 6}, {6, 0}}),
       2,
       2,
       {{{0, 1, 2, 6}, {3, 4, 5, 6}}, {{3, 4, 5}, {0, 1, 2}}}},
      {"triangle", testing::ring(3), 1, 1, {{{0, 1, 2}, {0, 1, 2}}}},
  };
  for (const Case& c : cases) {
    auto result = compute(c.graph);
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(result->graph, c.graph) << c.name;
    EXPECT_EQ(result->relevant_cycle_count, c.count) << c.name;
    EXPECT_EQ(result->components.size(), c.components) << c.name;
    EXPECT_EQ(result->urfs, c.urfs) << c.name;
  }
}

// Once the six-rings span the cycle space no heavier family can be relevant;
// the thousands of longer candidates of a long ladder are left unreduced.
TEST(Compute, LongLadderHasOnlyItsSixRingsRelevant) {
  const size_t k = 60;
  auto result = compute(testing::ladder(k));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->relevant_cycle_count, static_cast<double>(k));
  ASSERT_EQ(result->urfs.size(), k);
  for (const RingFamilyView f : result->urfs) EXPECT_EQ(f.edges.size(), 6u);
  ASSERT_EQ(result->components.size(), 1u);
  const RingComponent& c = result->components[0];
  for (const RingCycleFamily& f : c.cycle_families()) EXPECT_EQ(f.relevant, f.weight == 6);
  for (size_t w = 1; w < c.relations().size(); ++w) {
    EXPECT_EQ(c.relations()[w], BoolTable(c.prototype_counts()[w])) << "class " << w;
  }
}

// Large ring systems whose cycle space the shortest rings span (fused
// sheets), and ones whose relevant cycles run far past the first reach of
// the bounded search (a prism's two long rims, a torus's windings, long
// bridges, a macrocycle with chords), so that it must search again farther.
std::vector<std::pair<const char*, RingGraph>> large_ring_systems() {
  using Edges = std::vector<std::pair<size_t, size_t>>;
  std::vector<std::pair<const char*, RingGraph>> out;
  out.emplace_back("ladder", testing::ladder(60));
  {
    // Sixty six-rings in a row numbered along one side and back along the
    // other, as a ring system written that way is: the nodes near a root lie
    // in two stretches far apart.
    const size_t k = 60, side = 2 * k + 1;
    const auto bottom = [&](size_t j) { return 2 * side - 1 - j; };
    Edges e;
    for (size_t j = 0; j + 1 < side; ++j) e.insert(e.end(), {{j, j + 1}, {bottom(j), bottom(j + 1)}});
    for (size_t j = 0; j < side; j += 2) e.push_back({j, bottom(j)});
    out.emplace_back("ladder by sides", make_graph(2 * side, e));
  }
  {
    // A sheet of 6 x 12 squares, and the same rolled into a tube of
    // circumference 12 and closed into a torus.
    const size_t rows = 13, cols = 12;
    Edges sheet, tube, torus;
    for (size_t r = 0; r < rows; ++r) {
      for (size_t c = 0; c < cols; ++c) {
        const size_t v = r * cols + c;
        if (r + 1 < rows) {
          for (Edges* e : {&sheet, &tube, &torus}) e->push_back({v, v + cols});
        } else {
          torus.push_back({v, c});
        }
        if (c + 1 < cols) {
          for (Edges* e : {&sheet, &tube, &torus}) e->push_back({v, v + 1});
        } else {
          tube.push_back({v, r * cols});
          torus.push_back({v, r * cols});
        }
      }
    }
    out.emplace_back("sheet", make_graph(rows * cols, sheet));
    out.emplace_back("tube", make_graph(rows * cols, tube));
    out.emplace_back("torus", make_graph(rows * cols, torus));
  }
  {
    // Two 90-rings joined rung by rung.
    const size_t k = 90;
    Edges e;
    testing::add_ring(e, 0, k);
    testing::add_ring(e, k, k);
    for (size_t i = 0; i < k; ++i) e.push_back({i, k + i});
    out.emplace_back("prism", make_graph(2 * k, e));
  }
  {
    // Bridgeheads 0 and 1 joined by three bridges of 60 nodes: three
    // 122-rings, any two adding up to the third.
    Edges e;
    size_t next = 2;
    for (size_t b = 0; b < 3; ++b) {
      e.push_back({0, next});
      for (size_t i = 0; i + 1 < 60; ++i) e.push_back({next + i, next + i + 1});
      e.push_back({next + 59, 1});
      next += 60;
    }
    out.emplace_back("three bridges", make_graph(next, e));
  }
  {
    // A 300-ring with chords of varied spans.
    const size_t k = 300;
    Edges e;
    testing::add_ring(e, 0, k);
    const Edges chords{{0, 150}, {40, 75}, {100, 230}, {10, 290}, {160, 200}};
    e.insert(e.end(), chords.begin(), chords.end());
    out.emplace_back("chorded macrocycle", make_graph(k, e));
  }
  return out;
}

// The bounded search finds every relevant family, in the same order, with
// the same unique ring families and counts as the search over the whole
// system.
TEST(Compute, BoundedSearchGivesWhatTheWholeSearchGives) {
  for (const auto& [name, graph] : large_ring_systems()) {
    ASSERT_GT(graph.node_count(), 128u) << name;
    const RingDecomposition bounded = compute(graph, FamilyReach::bounded).value();
    const RingDecomposition whole = compute(graph, FamilyReach::whole).value();
    EXPECT_EQ(bounded.relevant_cycle_count, whole.relevant_cycle_count) << name;
    ASSERT_EQ(bounded.urfs.size(), whole.urfs.size()) << name;
    for (size_t i = 0; i < whole.urfs.size(); ++i) {
      EXPECT_TRUE(bounded.urfs[i] == whole.urfs[i]) << name << " " << i;
    }
    ASSERT_EQ(bounded.components.size(), 1u) << name;
    const auto relevant = [](const RingComponent& c) {
      std::vector<std::tuple<size_t, size_t, size_t, size_t, std::optional<size_t>>> out;
      for (const RingCycleFamily& f : c.cycle_families()) {
        if (f.relevant) out.emplace_back(f.weight, f.root, f.p, f.q, f.x);
      }
      return out;
    };
    EXPECT_EQ(relevant(bounded.components[0]), relevant(whole.components[0])) << name;
    EXPECT_EQ(bounded.components[0].urfs(), whole.components[0].urfs()) << name;
    // Where the shortest rings span the system, the bounded search keeps
    // only the families of its first reach.
    if (std::string_view(name) == "ladder" || std::string_view(name) == "sheet") {
      EXPECT_LT(bounded.components[0].cycle_families().size(), whole.components[0].cycle_families().size());
    }
  }
}

// The classification as its rule states it, on dense rows: the basis kept in
// echelon form by exchanging columns in every row, reduced vectors compared
// entry by entry, and the relations refined, closed and grouped on dense
// tables.
struct RuleClassification {
  std::vector<bool> relevant;
  std::vector<std::vector<std::vector<bool>>> relations;
  std::vector<std::vector<size_t>> urfs;
};

RuleClassification classify_by_rule(const RingComponent& c) {
  using Row = std::vector<uint8_t>;
  const std::vector<RingCycleFamily>& fams = c.cycle_families();
  const size_t m = c.graph().edge_count();
  std::vector<Row> work(fams.size(), Row(m, 0));
  for (size_t f = 0; f < fams.size(); ++f) {
    for (size_t e = 0; e < m; ++e) work[f][e] = c.prototype(fams[f]).get(e) ? 1 : 0;
  }
  const auto add_into = [](Row& v, const Row& row) {
    for (size_t e = 0; e < v.size(); ++e) v[e] ^= row[e];
  };
  const auto is_zero = [](const Row& v) { return std::ranges::all_of(v, [](uint8_t b) { return b == 0; }); };
  RuleClassification out;
  out.relevant.assign(fams.size(), false);
  std::vector<Row> basis;
  std::vector<Row> reduced;
  size_t start = 0;
  for (const size_t size : c.prototype_counts()) {
    auto& rel = out.relations.emplace_back(size, std::vector<bool>(size, false));
    const size_t b0 = basis.size();
    std::vector<size_t> reduced_of;  // class-local index beside each reduced vector of the class
    const size_t p0 = reduced.size();
    for (size_t j = 0; j < size; ++j) {
      if (fams.size() <= 2) {
        out.relevant[start + j] = true;
        rel[j][j] = true;
        continue;
      }
      Row v = work[start + j];
      for (size_t i = 0; i < b0; ++i) {
        if (v[i] != 0) add_into(v, basis[i]);
      }
      if (is_zero(v)) continue;
      out.relevant[start + j] = true;
      rel[j][j] = true;
      reduced.push_back(v);
      reduced_of.push_back(j);
      Row w = v;
      for (size_t i = b0; i < basis.size(); ++i) {
        if (w[i] != 0) add_into(w, basis[i]);
      }
      if (!is_zero(w)) {
        const size_t t = basis.size();
        basis.push_back(w);
        if (w[t] == 0) {
          size_t col = t + 1;
          while (w[col] == 0) ++col;
          for (std::vector<Row>* rows : {&basis, &reduced, &work}) {
            for (Row& row : *rows) std::swap(row[t], row[col]);
          }
        }
      } else {
        for (size_t k = p0; k + 1 < reduced.size(); ++k) {
          if (reduced[k] == reduced.back()) rel[j][reduced_of[k - p0]] = rel[reduced_of[k - p0]][j] = true;
        }
      }
    }
    start += size;
  }
  // Refinement, closure and grouping, class by class.
  PathScratch paths(c.graph().node_count());
  const auto edges_of = [&](size_t f) {
    MarkSet marks(m);
    family_edge_set(fams[f], marks, c.graph(), c.directed_paths(), paths);
    return marks.sorted();
  };
  start = 0;
  for (auto& rel : out.relations) {
    const size_t size = rel.size();
    for (size_t i = 0; i < size; ++i) {
      for (size_t j = i + 1; j < size; ++j) {
        if (!rel[i][j]) continue;
        const std::vector<size_t> a = edges_of(start + i);
        const std::vector<size_t> b = edges_of(start + j);
        const bool shared =
            std::ranges::any_of(a, [&](size_t e) { return std::ranges::binary_search(b, e); });
        rel[i][j] = rel[j][i] = shared;
      }
    }
    std::vector<bool> marked(size, false);
    for (size_t i = 0; i < size; ++i) {
      if (marked[i]) continue;
      marked[i] = true;
      std::vector<size_t> group;
      std::vector<size_t> stack{i};
      while (!stack.empty()) {
        const size_t member = stack.back();
        stack.pop_back();
        group.push_back(member);
        for (size_t t = 0; t < size; ++t) {
          if (!marked[t] && rel[member][t]) {
            marked[t] = true;
            stack.push_back(t);
          }
        }
      }
      for (size_t a : group) {
        for (size_t b : group) {
          if (a != b) rel[a][b] = true;
        }
      }
    }
    std::vector<bool> placed(size, false);
    for (size_t i = 0; i < size; ++i) {
      if (!rel[i][i] || placed[i]) continue;
      std::vector<size_t> urf;
      for (size_t j = i; j < size; ++j) {
        if (rel[i][j]) {
          urf.push_back(start + j);
          placed[j] = true;
        }
      }
      out.urfs.push_back(urf);
    }
    start += size;
  }
  return out;
}

// Relevance, relations and unique ring families of large ring systems (and
// of two rows of cages and of rings with handles, whose families of equal
// weight differ by shorter cycles) as the rule on dense rows gives them.
TEST(Compute, ClassificationFollowsItsRuleOnLargeRingSystems) {
  std::vector<std::pair<const char*, RingGraph>> systems = large_ring_systems();
  {
    // Eight cubes joined face to face: cages whose four-rings add up.
    std::vector<std::pair<size_t, size_t>> e;
    for (size_t i = 0; i <= 8; ++i) {
      const size_t b = 4 * i;
      e.insert(e.end(), {{b, b + 1}, {b + 1, b + 2}, {b + 2, b + 3}, {b + 3, b}});
      if (i > 0) {
        for (size_t j = 0; j < 4; ++j) e.push_back({b - 4 + j, b + j});
      }
    }
    systems.emplace_back("cube row", make_graph(36, e));
  }
  {
    // Twenty four-rings in a row, each with a three-edge handle across its
    // ring bonds: two interchangeable five-rings through each handle.
    std::vector<std::pair<size_t, size_t>> e;
    const size_t k = 20;
    size_t next = 2 * (k + 1);
    for (size_t i = 0; i <= k; ++i) e.push_back({2 * i, 2 * i + 1});
    for (size_t i = 0; i < k; ++i) {
      e.push_back({2 * i, 2 * i + 2});
      e.push_back({2 * i + 1, 2 * i + 3});
      e.insert(e.end(), {{2 * i, next}, {next, next + 1}, {next + 1, 2 * i + 3}});
      next += 2;
    }
    systems.emplace_back("handled rungs", make_graph(next, e));
  }
  for (const auto& [name, graph] : systems) {
    const RingDecomposition d = compute(graph).value();
    ASSERT_EQ(d.components.size(), 1u) << name;
    const RingComponent& c = d.components[0];
    ASSERT_GT(c.graph().edge_count(), 64u) << name;
    const RuleClassification rule = classify_by_rule(c);
    for (size_t f = 0; f < c.cycle_families().size(); ++f) {
      EXPECT_EQ(c.cycle_families()[f].relevant, rule.relevant[f]) << name << " family " << f;
    }
    ASSERT_EQ(c.relations().size(), rule.relations.size()) << name;
    for (size_t w = 0; w < rule.relations.size(); ++w) {
      const size_t size = rule.relations[w].size();
      ASSERT_EQ(c.relations()[w].size(), size) << name;
      for (size_t i = 0; i < size; ++i) {
        for (size_t j = 0; j < size; ++j)
          EXPECT_EQ(c.relations()[w].get(i, j), rule.relations[w][i][j])
              << name << " class " << w << " entry " << i << ", " << j;
      }
    }
    EXPECT_EQ(c.urfs(), rule.urfs) << name;
  }
}

// A table holding its true entries as a list equals a dense one of the same
// entries, and differs from it as soon as an entry does.
TEST(Compute, BoolTableEqualityIgnoresHowEntriesAreHeld) {
  BoolTable listed = BoolTable::all_false(3);
  BoolTable dense(3);
  EXPECT_EQ(listed, dense);
  EXPECT_NE(listed, BoolTable(4));
  listed.set(0, 2, false);
  EXPECT_EQ(listed, dense);
  dense.set(1, 2, true);
  EXPECT_NE(listed, dense);
  EXPECT_NE(dense, listed);
  listed.set(1, 2, true);
  EXPECT_EQ(listed, dense);
  EXPECT_TRUE(listed.get(1, 2));
  EXPECT_FALSE(BoolTable::all_false(3).get(1, 2));
  const std::vector<std::pair<uint32_t, uint32_t>> entries{{2, 0}, {1, 2}, {2, 0}};
  BoolTable given = BoolTable::with_true_entries(3, entries);
  dense.set(2, 0, true);
  EXPECT_EQ(given, dense);
  given.set(2, 0, false);
  dense.set(2, 0, false);
  EXPECT_EQ(given, dense);
  // Written through its rows, it holds them densely with the same entries.
  given.row_cells(0)[1] = 1;
  dense.set(0, 1, true);
  EXPECT_EQ(given, dense);
}

TEST(Compute, ResultDoesNotDependOnWhatTheThreadComputedBefore) {
  // The searches keep their working storage per thread: a large graph, then
  // smaller ones of other shapes, then a large one again must each give what
  // a fresh thread gives.
  std::vector<std::pair<size_t, size_t>> edges;
  for (size_t r = 0; r < 40; ++r) testing::add_ring(edges, 6 * r, 6);
  for (size_t r = 0; r + 1 < 40; ++r) edges.push_back({6 * r + 3, 6 * r + 6});
  const std::vector<RingGraph> graphs = {make_graph(240, edges),  testing::ring(5), testing::cube(),
                                         testing::naphthalene(),  testing::spiro(), testing::ring(300),
                                         testing::bicyclooctane()};
  std::vector<RingDecomposition> in_sequence;
  for (const RingGraph& g : graphs) in_sequence.push_back(compute(g).value());
  for (size_t i = 0; i < graphs.size(); ++i) {
    std::optional<RingDecomposition> fresh;
    std::thread([&] { fresh = compute(graphs[i]).value(); }).join();
    EXPECT_EQ(in_sequence[i], *fresh) << i;
  }
}

// The flag a component's numbering notes, worked out from its nodes.
bool nodes_ascend(const RingComponent& c) {
  return std::ranges::adjacent_find(c.original_nodes, std::ranges::greater_equal()) == c.original_nodes.end();
}

TEST(Compute, RefillingOneDecompositionGivesWhatFreshOnesGive) {
  // A decomposition refilled graph after graph keeps its records' storage:
  // more components and families, then fewer, then none, then more again
  // must each come out as a fresh computation's, with nothing left over,
  // also in what each reused record notes about its numbering.
  std::vector<std::pair<size_t, size_t>> three_rings;
  for (size_t r = 0; r < 3; ++r) testing::add_ring(three_rings, 5 * r, 5);
  // Two rings whose first component numbers its nodes out of their order.
  const RingGraph unordered = make_graph(9, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {8, 3}, {3, 5}, {5, 4}, {4, 8}});
  const std::vector<RingGraph> graphs = {testing::cube(),        make_graph(15, three_rings),
                                         testing::ring(5),       make_graph(4, {{0, 1}, {1, 2}, {1, 3}}),
                                         testing::spiro(),       RingGraph(1),
                                         testing::naphthalene(), testing::cube(),
                                         unordered,              make_graph(15, three_rings)};
  RingDecomposition refilled;
  for (size_t i = 0; i < graphs.size(); ++i) {
    refilled.graph = graphs[i];
    ASSERT_TRUE(compute_into(refilled)) << i;
    EXPECT_EQ(refilled, compute(graphs[i]).value()) << i;
    for (const RingComponent& c : refilled.components) EXPECT_EQ(c.nodes_ascend, nodes_ascend(c)) << i;
  }
  refilled.graph = RingGraph(0);
  EXPECT_EQ(compute_into(refilled).error(), RingDecomposerError::EmptyGraph{});
}

TEST(Compute, RepeatedRingSystemGivesWhatItsFirstSightingGives) {
  // Results are reused for ring systems of the same local shape: a copy
  // numbered in the same relative order closes first, so the system that
  // closes second reuses its results and must come out as it does when it is
  // the only one the thread sees. Its nodes are not numbered in local order.
  const std::vector<std::pair<size_t, size_t>> system = {{3, 1}, {1, 7}, {7, 0}, {0, 4}, {4, 9}, {9, 3},
                                                         {4, 5}, {5, 2}, {2, 8}, {8, 6}, {6, 9}};
  const size_t relabel[] = {11, 12, 14, 15, 17, 18, 19, 21, 22, 23};
  std::vector<std::pair<size_t, size_t>> alone = system;
  alone.push_back({9, 10});
  alone.push_back({10, 11});
  std::vector<std::pair<size_t, size_t>> both = alone;
  for (auto [a, b] : system) both.push_back({relabel[a], relabel[b]});

  const auto fresh = [](const RingGraph& g) {
    std::optional<RingDecomposition> out;
    std::thread([&] { out = compute(g).value(); }).join();
    return *out;
  };
  const RingDecomposition together = fresh(make_graph(24, both));
  const RingDecomposition single = fresh(make_graph(24, alone));
  ASSERT_EQ(together.components.size(), 2u);
  ASSERT_EQ(single.components.size(), 1u);
  ASSERT_EQ(together.components[1].original_edges.front(), 0u);
  EXPECT_EQ(together.components[1], single.components[0]);
  // The second system reuses the first one's results rather than its own search.
  EXPECT_EQ(together.components[0].core, together.components[1].core);
  ASSERT_EQ(together.urfs.size(), 4u);
  const std::vector<RingFamily> all = together.urfs.to_families();
  EXPECT_EQ(FamilyRows(std::vector<RingFamily>(all.begin() + 2, all.end())), single.urfs);
  EXPECT_EQ(together.relevant_cycle_count, 2 * single.relevant_cycle_count);
}

TEST(Compute, ComponentNumberingFollowsInputEdgeOrder) {
  // Ring B closes first, so it is component 0; its nodes are numbered as its
  // edges come, in ascending input id.
  const RingGraph g = make_graph(9, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {8, 3}, {3, 5}, {5, 4}, {4, 8}});
  auto result = compute(g);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->components.size(), 2u);
  EXPECT_EQ(result->components[0].original_edges, (std::vector<uint32_t>{4, 5, 6, 7}));
  EXPECT_EQ(result->components[0].original_nodes, (std::vector<uint32_t>{3, 8, 5, 4}));
  EXPECT_EQ(result->components[1].original_nodes, (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_FALSE(result->components[0].nodes_ascend);
  EXPECT_TRUE(result->components[1].nodes_ascend);
  // The family's nodes follow the local order, not the input order.
  EXPECT_EQ(result->urfs[0], (RingFamily{{3, 8, 5, 4}, {4, 5, 6, 7}}));
}

TEST(Compute, LongChainEndingInARing) {
  // The depth-first split walks 300,000 nodes deep before it meets the ring.
  const size_t n = 300000;
  RingGraph g(n);
  for (size_t v = 0; v + 1 < n; ++v) ASSERT_TRUE(g.add_edge(v, v + 1));
  ASSERT_TRUE(g.add_edge(n - 1, n - 3));
  auto result = compute(std::move(g));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->relevant_cycle_count, 1.0);
  EXPECT_EQ(result->urfs, (std::vector<RingFamily>{{{n - 3, n - 2, n - 1}, {n - 3, n - 2, n - 1}}}));
}

TEST(Compute, ReusedRingSystemsGiveWhatTheirSearchGave) {
  // The first computation on a fresh thread searches every ring system; the
  // second finds each one remembered and maps its results back, a lone ring
  // taking its family straight from its own nodes and edges. Both must give
  // the same decomposition, sharing the searched cores. The graphs join
  // lone rings (some given twice), fused, bridged and spiro systems by
  // chains, with nodes and edges shuffled.
  std::mt19937 random(1217);
  const auto pick = [&](size_t low, size_t high) { return low + random() % (high - low + 1); };
  for (int round = 0; round < 150; ++round) {
    std::vector<std::pair<size_t, size_t>> edges;
    size_t n = 0;
    const auto path = [&](size_t a, size_t b, size_t inner) {
      size_t last = a;
      for (size_t i = 0; i < inner; ++i, last = n++) edges.push_back({last, n});
      edges.push_back({last, b});
    };
    const auto ring = [&](size_t size) {
      const size_t first = n++;
      path(first, first, size - 1);
      return first;
    };
    std::vector<size_t> anchors;
    for (size_t k = pick(1, 4); k > 0; --k) {
      size_t at = 0;
      const size_t a = n;
      switch (random() % 5) {
        case 0:
          at = ring(pick(3, 9));
          if (random() % 2 == 0) path(at, ring(n - a), pick(0, 2));  // the same ring again
          break;
        case 1:  // fused: two rings sharing a bond or a longer path
        case 2:  // bridged: two bridgeheads joined by three paths
          n += 2;
          path(a, a + 1, pick(0, 2));
          path(a, a + 1, pick(1, 4));
          path(a, a + 1, pick(1, 4));
          at = a + 1;
          break;
        case 3:
          at = ring(pick(3, 7));
          path(at, at, pick(2, 6));  // spiro
          break;
        default:  // three fused rings in a row
          n += 4;
          edges.push_back({a, a + 1});
          edges.push_back({a + 2, a + 3});
          path(a, a + 1, pick(2, 4));
          path(a, a + 2, pick(0, 2));
          path(a + 1, a + 3, pick(0, 2));
          path(a + 2, a + 3, pick(2, 4));
          at = a + 2;
      }
      if (!anchors.empty()) path(anchors[random() % anchors.size()], at, pick(0, 3));
      anchors.push_back(at);
    }
    for (size_t side = pick(0, 4); side > 0; --side, ++n) edges.push_back({random() % n, n});
    std::vector<size_t> relabel(n);
    std::iota(relabel.begin(), relabel.end(), size_t{0});
    std::ranges::shuffle(relabel, random);
    for (auto& [a, b] : edges) {
      a = relabel[a];
      b = relabel[b];
      if (random() % 2 != 0) std::swap(a, b);
    }
    std::ranges::shuffle(edges, random);
    const RingGraph g = make_graph(n, edges);
    std::optional<RingDecomposition> searched;
    std::optional<RingDecomposition> reused;
    std::thread([&] {
      searched = compute(g).value();
      reused = compute(g).value();
    }).join();
    EXPECT_EQ(*reused, *searched) << "round " << round;
    for (size_t k = 0; k < searched->components.size(); ++k) {
      EXPECT_EQ(reused->components[k].core, searched->components[k].core) << "round " << round;
    }
  }
}

TEST(ComponentMemo, KeysDifferingOnlyInTheirLastWordOrTheirLengthAreApart) {
  // Keys are read a word at a time, the last one padded with zeros: keys
  // alike up to their last byte, or alike but for a trailing (0, 0) pair,
  // hash and compare in the same words and must still be told apart.
  const auto key_of = [](std::vector<uint8_t> bytes) {
    ComponentMemo::Key key;
    uint8_t* const out = key.start(bytes.size());
    std::ranges::copy(bytes, out);
    return key;
  };
  const std::vector<std::vector<uint8_t>> keys = {
      {3, 0, 1, 1, 2, 0, 2},                                // a triangle, 7 bytes
      {3, 0, 1, 1, 2, 0, 2, 0, 0},                          // the same bytes and a zero pair
      {4, 0, 1, 1, 2, 2, 3, 0, 3},                          // a square, 9 bytes
      {4, 0, 1, 1, 2, 2, 3, 0, 2},                          // its last byte changed
      {5, 0, 1, 1, 2, 2, 3, 3, 4, 0, 4, 0, 0, 0, 0, 0, 1},  // past two words
      {5, 0, 1, 1, 2, 2, 3, 3, 4, 0, 4, 0, 0, 0, 0, 0, 2},
  };
  ComponentMemo memo;
  std::vector<ComponentMemo::Entry*> kept;
  for (size_t k = 0; k < keys.size(); ++k) {
    ComponentMemo::Key key = key_of(keys[k]);
    EXPECT_EQ(memo.find(key), nullptr) << "key " << k;
    ComponentMemo::Entry entry;
    auto core = std::make_shared<ComponentCore>();
    core->graph = RingGraph(keys[k][0]);
    entry.core = std::move(core);
    entry.relevant_cycles = static_cast<double>(k);
    bool emptied = false;
    kept.push_back(memo.insert(key, std::move(entry), emptied));
    EXPECT_FALSE(emptied);
  }
  for (size_t k = 0; k < keys.size(); ++k) {
    // A key written over a buffer that held another key finds its own entry.
    ComponentMemo::Key key = key_of(keys.back());
    uint8_t* const out = key.start(keys[k].size());
    std::ranges::copy(keys[k], out);
    EXPECT_EQ(memo.find(key), kept[k]) << "key " << k;
    EXPECT_EQ(memo.find(key)->relevant_cycles, static_cast<double>(k)) << "key " << k;
  }
}

TEST(ComponentMemo, EntriesInUseOutliveTheTurnOfAGeneration) {
  // Generations turn when the current one is full: an entry met again after
  // a turn moves to the current generation at the same address and outlives
  // the next turn, while one not met again is let go with its generation.
  const auto key_of = [](size_t k) {
    ComponentMemo::Key key;
    uint8_t* const out = key.start(3);
    out[0] = 3;
    out[1] = static_cast<uint8_t>(k);
    out[2] = static_cast<uint8_t>(k >> 8);
    return key;
  };
  ComponentMemo memo;
  size_t turns = 0;
  const auto insert = [&](size_t k) {
    ComponentMemo::Entry entry;
    auto core = std::make_shared<ComponentCore>();
    core->graph = RingGraph(3);
    entry.core = std::move(core);
    entry.relevant_cycles = static_cast<double>(k);
    bool emptied = false;
    ComponentMemo::Entry* const kept = memo.insert(key_of(k), std::move(entry), emptied);
    turns += emptied ? 1 : 0;
    return kept;
  };
  constexpr size_t kHeld = 0;
  constexpr size_t kLeft = 1;
  ComponentMemo::Entry* const held = insert(kHeld);
  insert(kLeft);
  size_t next = 2;
  while (turns == 0) insert(next++);
  EXPECT_EQ(next, ComponentMemo::kGenerationEntries + 1);
  // Both are in the previous generation now; only the held one is met.
  EXPECT_EQ(memo.find(key_of(kHeld)), held);
  while (turns == 1) insert(next++);
  EXPECT_EQ(memo.find(key_of(kHeld)), held);
  EXPECT_EQ(held->relevant_cycles, static_cast<double>(kHeld));
  EXPECT_EQ(memo.find(key_of(kLeft)), nullptr);
  // The entries of the generation before the last turn are still found.
  EXPECT_NE(memo.find(key_of(next - 2)), nullptr);
}

}  // namespace
}  // namespace brevantis::ringdecomposer
