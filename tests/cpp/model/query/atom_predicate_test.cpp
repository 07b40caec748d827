/*
 * Checks the leaves of atom queries: how range bounds compare, how leaves print, which leaves ask
 * for ring or valence data, and what a copied recursive sub-query keeps. The first two tests loop
 * over tables of cases. The last two put a graph from from_molecule_parts into a
 * RecursiveStructureQuery, hang that in a leaf and compare a copy with its source. The deep input
 * for the small-stack test comes from nested_chain.
 */
#include "model/query/atom_predicate.hpp"
#include "model/properties/property_errors.hpp"

#include <gtest/gtest.h>

#include "../../../support/small_stack.hpp"
#include "../fixtures.hpp"
#include "model/query/query_graph.hpp"

namespace brevantis::model::query {
namespace {

// The stored bound stands on the left of the comparison, so less_equal(2) means 2 <= q: 3 is
// inside and 1 is not. Reading it as q <= 2 would swap the first two rows.
TEST(AtomPredicate, RangeBoundsReadThePayloadAsLeftOperand) {
  struct Case {
    const char* name;
    AtomRangeBounds bounds;
    std::vector<int32_t> holds;
    std::vector<int32_t> fails;
  };
  // The two flags open the lower and the upper end. With 1, 3, true, false the range is 1 < q <=
  // 3, so 1 and 4 fail; with false, true it is 1 <= q < 3, so 0 and 3 fail.
  const Case cases[] = {
      {"less-equal is a lower bound", AtomRangeBounds::less_equal(2), {2, 3}, {1}},
      {"greater-equal is an upper bound", AtomRangeBounds::greater_equal(2), {1, 2}, {3}},
      {"open lower end", AtomRangeBounds::inclusive(1, 3, true, false), {2, 3}, {1, 4}},
      {"open upper end", AtomRangeBounds::inclusive(1, 3, false, true), {1, 2}, {0, 3}},
  };
  for (const Case& c : cases) {
    for (int32_t q : c.holds) EXPECT_TRUE(c.bounds.contains(q)) << c.name << " " << q;
    for (int32_t q : c.fails) EXPECT_FALSE(c.bounds.contains(q)) << c.name << " " << q;
  }
}

TEST(AtomPredicate, DebugTextAndFactsRead) {
  struct Case {
    AtomPredicate leaf;
    const char* text;
  };
  // The ring-size row has an upper end of -1 below its lower end of 5. The text has to show both
  // as given, neither swapped nor clamped.
  const Case cases[] = {
      {AtomPredicate::Any{}, "Any"},
      {AtomPredicate::AtomicNumber{6}, "AtomicNumber(6)"},
      {AtomPredicate::AtomType{7, true}, "AtomType { atomic_number: 7, aromatic: true }"},
      {AtomPredicate::AtomicNumberIn{{6, 7}}, "AtomicNumberIn([6, 7])"},
      {AtomPredicate::HybridizationMatch{Hybridization::Sp2}, "HybridizationMatch(Sp2)"},
      {AtomPredicate::PropertyValue{"a", "b"}, "PropertyValue { name: \"a\", value: \"b\" }"},
      {AtomPredicate::Range{
           {AtomRangeBounds::less_equal(2), AtomRangeFunction::of(AtomRangeFunctionKind::TotalDegree)}},
       "Range(AtomRangeQuery { bounds: LessEqual(2), data_function: TotalDegree })"},
      {AtomPredicate::Range{{AtomRangeBounds::inclusive(1, 3, true, false),
                             AtomRangeFunction::atom_ring_size(5, -1, false, false)}},
       "Range(AtomRangeQuery { bounds: Inclusive { lower: 1, upper: 3, lower_open: true, upper_open: false "
       "}, "
       "data_function: AtomRingSize { lower: 5, upper: -1, lower_open: false, upper_open: false } })"},
      {AtomPredicate::UnsupportedFeature{"quadruple bonds"}, "UnsupportedFeature(\"quadruple bonds\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(debug_string(c.leaf), c.text);
  // Inside a tree a leaf is wrapped in Predicate(...), while the bare leaves above print only
  // their own text.
  EXPECT_EQ(debug_string(AtomQuery::not_(AtomQuery::leaf(AtomPredicate::InRing{}))),
            "Not(Predicate(InRing))");

  // Each flag is tried on one leaf that sets it and one that does not, so a constant answer would
  // fail.
  EXPECT_TRUE(AtomPredicate(AtomPredicate::RingBondCountLessEqual{2}).needs_rings());
  EXPECT_FALSE(AtomPredicate(AtomPredicate::IsBridgehead{}).needs_rings());
  EXPECT_TRUE(AtomPredicate(AtomPredicate::IsUnsaturated{}).needs_valence());
  EXPECT_FALSE(AtomPredicate(AtomPredicate::ExplicitDegree{2}).needs_valence());
}

TEST(AtomPredicate, CopiedRecursiveQueryKeepsOnlyTheSubQueryStructure) {
  auto sub = QueryGraph::from_molecule_parts(testing::atoms(2), testing::bonds({{0, 1}}), {}, {}, {},
                                             std::nullopt, {}, {}, {})
                 .value();
  // This property and the 2D conformer below exist only to be lost: the copy is expected to carry
  // neither.
  ASSERT_TRUE(sub.props.insert("_queryRootAtom", properties::PropertyValue::from_int(1)));
  sub.conformers_2d.push_back(Conformer2D{0, {{0, 0}, {1, 0}}, {}});
  RecursiveStructureQuery q;
  q.query_graph = std::make_unique<QueryGraph>(sub);
  q.source_smarts = std::string();
  q.atom_indices = {3, 1};
  q.serial_number = 7;
  q.initialized = true;

  // The leaves are pushed one by one because an initializer list would copy its elements, and
  // copying is the very thing under test.
  AtomQuery tree = AtomQuery::and_([&] {
    std::vector<AtomQuery> kids;
    kids.push_back(AtomQuery::leaf(AtomPredicate::RecursiveSmarts{std::move(q)}));
    kids.push_back(AtomQuery::leaf(AtomPredicate::IsAromatic{true}));
    return kids;
  }());
  AtomQuery copy = tree;
  tree = AtomQuery::leaf(AtomPredicate::Any{});  // the copy owns its parts

  const auto& leaf = *std::get<AtomPredicate::RecursiveSmarts>(copy.children()[0].leaf_value()->leaf).value;
  ASSERT_TRUE(leaf.query_graph);
  EXPECT_EQ(leaf.query_graph->atoms, sub.atoms);
  EXPECT_EQ(leaf.query_graph->adjacency, sub.adjacency);
  // The one entry left is not the _queryRootAtom put in above but a computed-properties entry that
  // the copy brings with it.
  EXPECT_EQ(leaf.query_graph->props.size(), 1u);
  EXPECT_TRUE(leaf.query_graph->props.contains(properties::kComputedPropsKey));
  EXPECT_TRUE(leaf.query_graph->conformers_2d.empty());
  ASSERT_TRUE(leaf.source_smarts);
  EXPECT_EQ(*leaf.source_smarts, "");
  // The indices went in as 3, 1; they are compared as a set, so the order of entry does not count.
  EXPECT_EQ(leaf.atom_indices.items(), (std::set<int32_t>{1, 3}));
  EXPECT_EQ(leaf.serial_number, 7u);
  EXPECT_TRUE(leaf.initialized);
  // Whatever copying drops is already gone from this leaf, so copying it again gives an equal
  // value.
  EXPECT_EQ(leaf.clone(), leaf);
}

// A chain of sub-queries, each the one atom of the graph around it, with the
// serial number of its level.
RecursiveStructureQuery nested_chain(uint32_t levels) {
  // A query without a graph ends the chain, and it is also the whole result for zero levels.
  RecursiveStructureQuery inner;
  // Builds from the inside out, so the outermost query gets serial number 0. The test comes before
  // the decrement, which keeps the unsigned counter from wrapping: 3 levels run as 2, 1, 0.
  for (uint32_t level = levels; level-- > 0;) {
    auto graph =
        QueryGraph::from_molecule_parts(model::testing::atoms(1), {}, {}, {}, {}, std::nullopt, {}, {}, {})
            .value();
    graph.atoms[0].predicate = AtomQuery::leaf(AtomPredicate::RecursiveSmarts{std::move(inner)});
    RecursiveStructureQuery outer;
    outer.query_graph = std::make_unique<QueryGraph>(std::move(graph));
    outer.serial_number = level;
    inner = std::move(outer);
  }
  return inner;
}

TEST(AtomPredicate, DeeplyNestedQueriesCopyOnASmallStack) {
  // 256 KiB shared by 20000 levels is about 13 bytes a level, too little for a call frame each, so
  // a copy that recursed per level would overflow. The copy is also destroyed inside the lambda,
  // under the same limit.
  constexpr uint32_t kLevels = 20000;
  const RecursiveStructureQuery chain = nested_chain(kLevels);
  uint32_t depth = 0;
  bool numbered = true;
  brevantis::testing::run_on_small_stack(256 * 1024, [&] {
    const RecursiveStructureQuery copy = chain;
    const RecursiveStructureQuery* level = &copy;
    const RecursiveStructureQuery* original = &chain;
    // Walks the copy and the original in step until the copy reaches the query without a graph.
    // Different graph pointers at each level show that no level is shared.
    while (level->query_graph) {
      numbered = numbered && level->serial_number == depth;
      EXPECT_NE(level->query_graph.get(), original->query_graph.get());
      ++depth;
      level =
          &*std::get<AtomPredicate::RecursiveSmarts>(level->query_graph->atoms[0].predicate.leaf_value()->leaf)
               .value;
      original = &*std::get<AtomPredicate::RecursiveSmarts>(
                      original->query_graph->atoms[0].predicate.leaf_value()->leaf)
                      .value;
    }
  });
  EXPECT_EQ(depth, kLevels);
  EXPECT_TRUE(numbered);
}

}  // namespace
}  // namespace brevantis::model::query
