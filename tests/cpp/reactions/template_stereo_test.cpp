/*
 * Checks the inversion flag that reaction parsing puts on product template atoms by comparing them
 * with the reactant atoms of the same map number. Most cases go through Reaction::from_smirks and
 * read the flag back; one builds the templates by hand and calls prepare_product_stereo itself, so
 * that flags can be set beforehand. The neighbour-list helper behind the parity comparison and the
 * text of the flag error are tested directly.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "model/properties/property_errors.hpp"
#include "reactions/parse/template_stereo.hpp"
#include "reactions/reaction.hpp"
#include "smarts/parse.hpp"

namespace brevantis::reactions {
namespace {

using model::query::QueryGraph;

TEST(TemplateStereo, InversionFlagsFromMarksAndNeighbourOrder) {
  struct Case {
    const char* name;
    const char* text;
    // In these cases 1 is inversion, 2 retention, 3 a mark removed, and 4 a mark created or a
    // product atom without a reactant partner. An empty value means a mapped pair without marks.
    std::optional<int32_t> flag;  // of product atom 0
  };
  const Case cases[] = {
      {"same mark retains", "[C@:1](F)(Cl)Br>>[C@:1](F)(Cl)Br", 2},
      {"opposite mark inverts", "[C@:1](F)(Cl)Br>>[C@@:1](F)(Cl)Br", 1},
      {"swapped mapped neighbours, same mark",
       "[C@:1]([F:2])([Cl:3])([Br:4])[I:5]>>[C@:1]([Cl:3])([F:2])([Br:4])[I:5]", 1},
      {"swapped mapped neighbours, opposite mark",
       "[C@:1]([F:2])([Cl:3])([Br:4])[I:5]>>[C@@:1]([Cl:3])([F:2])([Br:4])[I:5]", 2},
      {"one unmapped neighbour on each side",
       "[C@:1]([F:2])([Cl:3])([Br:4])I>>[C@:1]([Cl:3])([F:2])([Br:4])O", 1},
      {"new neighbour fills the reactant's missing place",
       "[C@:1]([F:2])([Cl:3])[Br:4]>>[C@:1]([Cl:3])([F:2])([Br:4])[I:5]", 1},
      {"two unmapped neighbours skip the parity", "[C@:1]([F:2])([Cl:3])(Br)I>>[C@:1]([Cl:3])([F:2])(Br)I",
       2},
      {"degrees two apart skip the parity", "[C@:1]([F:2])([Cl:3])([Br:4])[I:5]>>[C@:1]([Cl:3])[F:2]", 2},
      {"mark created", "[C:1](F)(Cl)Br>>[C@:1](F)(Cl)Br", 4},
      {"mark removed", "[C@:1](F)(Cl)Br>>[C:1](F)(Cl)Br", 3},
      {"no marks", "[C:1](F)(Cl)Br>>[C:1](F)(Cl)Br", std::nullopt},
      {"unmapped product atom", "[C:1]>>C[C:1]", 4},
      {"map not among reactants", "[C:1]>>[C:2]", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Reaction::from_smirks(c.text);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    // Reads atom 0 only, so a new case must write the atom under test first in its product.
    EXPECT_EQ(r->product_templates[0].atoms[0].properties.rare().mol_inversion_flag, c.flag);
  }
}

TEST(TemplateStereo, ExistingFlagIsKept) {
  auto reactant = smarts::from_smarts("[C@:1](F)(Cl)Br");
  auto product = smarts::from_smarts("[C@@:1](F)(Cl)Br");
  ASSERT_TRUE(reactant && product);
  // The marks alone would give 1 here, so a 2 afterwards shows that the preset flag was kept.
  product->atoms[0].properties.rare_for_edit().mol_inversion_flag = 2;
  // A flag stored as a plain property also counts as existing: atom 1 gets no typed flag, while
  // atom 2, equally unmapped but without the property, gets 4.
  ASSERT_TRUE(
      product->atoms[1].properties.props.insert("molInversionFlag", model::properties::PropertyValue::from_int(3)));
  // The vectors copy the graphs, so the edits above must come first.
  Reaction r =
      Reaction::from_templates(std::vector<QueryGraph>{*reactant}, std::vector<QueryGraph>{*product}, {});
  ASSERT_TRUE(parse::prepare_product_stereo(r).has_value());
  EXPECT_EQ(r.product_templates[0].atoms[0].properties.rare().mol_inversion_flag, 2);
  EXPECT_EQ(r.product_templates[0].atoms[1].properties.rare().mol_inversion_flag, std::nullopt);
  EXPECT_EQ(r.product_templates[0].atoms[2].properties.rare().mol_inversion_flag, 4);
}

TEST(TemplateStereo, FillMissingNeighbors) {
  struct Case {
    std::vector<int32_t> list;
    bool placeholders;
    std::vector<int32_t> other;
    bool complete;
    std::vector<int32_t> filled;
  };
  // With one placeholder, {1, 2, -1} against {4, 5} takes 4 and has no place for 5: the result is
  // false, yet the list stays changed to {1, 2, 4}. A -1 in the other list is not taken as a
  // neighbour.
  const Case cases[] = {
      {{1, 2, 3}, false, {3, 2, 1}, true, {1, 2, 3}},
      {{1, 2, -1}, true, {2, 4, -1}, true, {1, 2, 4}},
      {{1, 2, -1}, false, {2, 4}, false, {1, 2, -1}},
      {{1, 2, -1}, true, {4, 5}, false, {1, 2, 4}},
  };
  // Copied per case because the call fills the list in place.
  for (auto c : cases) {
    EXPECT_EQ(parse::fill_missing_neighbors(c.list, c.placeholders, c.other), c.complete);
    EXPECT_EQ(c.list, c.filled);
  }
}

// The flag is an optional value and the message shows whether it was present.
TEST(TemplateStereo, InversionFlagMessageShowsTheOptionalFlag) {
  const ReactionParseError present = ReactionParseError::StereoInversionFlag{1, AtomId(4), 2};
  EXPECT_EQ(present.message(), "inconsistent molInversionFlag Some(2) at product 1 atom 4");
  const ReactionParseError absent = ReactionParseError::StereoInversionFlag{0, AtomId(3), std::nullopt};
  EXPECT_EQ(absent.message(), "inconsistent molInversionFlag None at product 0 atom 3");
}

}  // namespace
}  // namespace brevantis::reactions
