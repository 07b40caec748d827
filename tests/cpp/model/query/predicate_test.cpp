/*
 * Checks the generic predicate tree with a small leaf type made for the purpose, then equality and
 * debug text of bond queries. Trees are put together with yes, no, missing and list, and run
 * evaluates one while counting the leaves it visits. That count is what shows where evaluation
 * stopped, since the result alone could not.
 */
#include "model/query/predicate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "model/query/bond_predicate.hpp"

namespace brevantis::model::query {
namespace {

// Leaves that hold, fail, or cannot be evaluated, and count their visits.
enum class Fact { Yes, No, Missing };
// The variant holds either a fact or a combination node over the same type, so one type can stand
// for both leaves and inner nodes. The constructors are implicit, which lets a braced fact become
// a leaf.
struct TestLeaf {
  std::variant<Fact, PredicateCombination<TestLeaf>> leaf;
  TestLeaf(Fact fact) : leaf(fact) {}
  TestLeaf(PredicateCombination<TestLeaf> node) : leaf(std::move(node)) {}
  // Valid on a fact only; on a combination node std::get throws std::bad_variant_access.
  Fact fact() const { return std::get<Fact>(leaf); }
  bool operator==(const TestLeaf&) const = default;
};
void debug_fmt(DebugWriter& w, const TestLeaf& l) {
  w.write(l.fact() == Fact::Yes ? "Yes" : l.fact() == Fact::No ? "No" : "Missing");
}

using Tree = Predicate<TestLeaf>;
Tree yes() { return Tree::leaf({Fact::Yes}); }
Tree no() { return Tree::leaf({Fact::No}); }
Tree missing() { return Tree::leaf({Fact::Missing}); }

// The fold pushes from left to right, so children keep the order of the arguments, and the visit
// counts depend on that order. Each tree is moved in, where an initializer list would copy it.
template <class... T>
std::vector<Tree> list(T... items) {
  std::vector<Tree> out;
  (out.push_back(std::move(items)), ...);
  return out;
}

struct Evaluation {
  std::expected<bool, std::string> result;
  int visits;
};

Evaluation run(const Tree& tree) {
  int visits = 0;
  auto result = evaluate(tree, [&](const TestLeaf& l) -> std::expected<bool, std::string> {
    // Counted before the fact is looked at, so a leaf that ends in an error is a visit too.
    ++visits;
    if (l.fact() == Fact::Missing) return std::unexpected(std::string("no ring information"));
    return l.fact() == Fact::Yes;
  });
  return {result, visits};
}

TEST(PredicateTree, Evaluation) {
  struct Case {
    const char* name;
    Tree tree;
    bool holds;
    int visits;
  };
  // Visits prove the early stops: in yes, no, missing the "and" ends after 2, and reaching the
  // third leaf would have given an error. Xor means exactly one, not an odd number, so three true
  // leaves fail, settled at the second. The nested row takes 2 visits for the "or" (no, yes) and 2
  // for the xor (yes, yes), which is false and negated to true: 4 in all.
  const Case cases[] = {
      {"a single leaf that holds", yes(), true, 1},
      {"a single leaf that fails", no(), false, 1},
      {"and of one leaf answers as the leaf", Tree::and_(list(no())), false, 1},
      {"or of one leaf answers as the leaf", Tree::or_(list(yes())), true, 1},
      {"empty and holds", Tree::and_({}), true, 0},
      {"empty or fails", Tree::or_({}), false, 0},
      {"empty xor fails", Tree::xor_({}), false, 0},
      {"and stops at first failure", Tree::and_(list(yes(), no(), missing())), false, 2},
      {"or stops at first success", Tree::or_(list(no(), yes(), missing())), true, 2},
      {"xor of three true stops at the second", Tree::xor_(list(yes(), yes(), yes())), false, 2},
      {"xor with exactly one true", Tree::xor_(list(no(), yes(), no())), true, 3},
      {"not", Tree::not_(no()), true, 1},
      {"nested", Tree::and_(list(Tree::or_(list(no(), yes())), Tree::not_(Tree::xor_(list(yes(), yes()))))),
       true, 4},
  };
  for (const Case& c : cases) {
    Evaluation e = run(c.tree);
    ASSERT_TRUE(e.result.has_value()) << c.name;
    EXPECT_EQ(*e.result, c.holds) << c.name;
    EXPECT_EQ(e.visits, c.visits) << c.name;
  }
}

TEST(PredicateTree, LeafErrorEndsEvaluation) {
  // Negation must pass the error on and not turn it into a result.
  Evaluation negated = run(Tree::not_(missing()));
  ASSERT_FALSE(negated.result.has_value());
  EXPECT_EQ(negated.result.error(), "no ring information");
  // The last leaf would satisfy the "or", but the error before it comes first and wins.
  EXPECT_FALSE(run(Tree::or_(list(no(), missing(), yes()))).result.has_value());
}

TEST(PredicateTree, DeepTreesNeedNoDeepStack) {
  // A chain of a million negations would overflow a recursive walk.
  Tree tree = yes();
  // Moving the tree into each new node keeps the work linear; a copy per step would make it grow
  // with the square of the depth.
  for (int i = 0; i < 1'000'000; ++i) tree = Tree::not_(std::move(tree));
  // Copying, comparing, evaluating, printing and the final destruction each have to cope with the
  // full depth.
  Tree copy = tree;
  EXPECT_EQ(copy, tree);
  Evaluation e = run(copy);
  ASSERT_TRUE(e.result.has_value());
  EXPECT_TRUE(*e.result);  // an even number of negations
  // Each negation adds the 5 characters of "Not(" and ")", and the innermost "Predicate(Yes)" has
  // 14, which makes 5,000,014.
  EXPECT_EQ(debug_string(copy).size(), 1'000'000 * 5 + 14);
}

TEST(PredicateTree, CopiesAreIndependent) {
  auto source = std::make_unique<Tree>(Tree::and_(list(yes(), Tree::not_(no()))));
  Tree copy = *source;
  // The source is destroyed before the copy is read, so a child still shared with it would be left
  // dangling.
  source.reset();
  EXPECT_EQ(copy, Tree::and_(list(yes(), Tree::not_(no()))));
  EXPECT_EQ(copy.children().size(), 2u);
  copy = Tree::or_({});
  EXPECT_EQ(copy.op(), PredicateOp::Or);
}

TEST(BondQuery, StructuralEquality) {
  using P = BondPredicate;
  auto order_in = [](std::initializer_list<BondOrder> orders) { return BondQuery::leaf(P::OrderIn{orders}); };
  EXPECT_EQ(order_in({BondOrder::Single, BondOrder::Double}),
            order_in({BondOrder::Single, BondOrder::Double}));
  // Equality goes by form: the same two orders in another sequence are a different leaf, just as
  // an empty "and" differs from an empty "or".
  EXPECT_NE(order_in({BondOrder::Single, BondOrder::Double}),
            order_in({BondOrder::Double, BondOrder::Single}));
  EXPECT_NE(BondQuery::and_({}), BondQuery::or_({}));
  EXPECT_NE(BondQuery::leaf(P::IsAromatic{true}), BondQuery::leaf(P::IsInRing{true}));
  EXPECT_EQ(BondQuery::leaf(P::PropertyValue{"k", "v"}), BondQuery::leaf(P::PropertyValue{"k", "v"}));
  EXPECT_NE(BondQuery::leaf(P::PropertyValue{"k", "v"}), BondQuery::leaf(P::PropertyValue{"k", "w"}));
  EXPECT_TRUE(P(P::MinRingSize{5}).needs_rings());
  EXPECT_FALSE(P(P::HasStereo{}).needs_rings());
}

TEST(BondQuery, DebugText) {
  using P = BondPredicate;
  static constexpr std::string_view kFeature = "chirality";
  std::vector<BondQuery> children;
  children.push_back(BondQuery::leaf(P::Order{BondOrder::Aromatic}));
  children.push_back(BondQuery::not_(BondQuery::leaf(P::Any{})));
  children.push_back(BondQuery::leaf(P::PropertyValue{"k", "v"}));
  children.push_back(BondQuery::leaf(P::UnsupportedFeature{kFeature}));
  BondQuery tree = BondQuery::or_(std::move(children));
  EXPECT_EQ(
      debug_string(tree),
      "Or([Predicate(Order(Aromatic)), Not(Predicate(Any)), Predicate(PropertyValue { name: \"k\", value: "
      "\"v\" }), Predicate(UnsupportedFeature(\"chirality\"))])");
  // The second argument selects the form spread over lines, with four spaces per level and a comma
  // after each nested item.
  EXPECT_EQ(debug_string(BondQuery::not_(BondQuery::leaf(P::Any{})), true),
            "Not(\n"
            "    Predicate(\n"
            "        Any,\n"
            "    ),\n"
            ")");
  EXPECT_EQ(debug_string(BondQuery::and_({})), "And([])");
  EXPECT_EQ(debug_string(BondQuery::not_(BondQuery::not_(BondQuery::leaf(P::Any{})))),
            "Not(Not(Predicate(Any)))");
  EXPECT_EQ(debug_string(BondQuery::leaf(P::OrderIn{})), "Predicate(OrderIn([]))");
}

}  // namespace
}  // namespace brevantis::model::query
