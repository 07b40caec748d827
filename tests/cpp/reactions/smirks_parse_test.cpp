/*
 * Checks how reaction SMIRKS text becomes templates. The text is cut at the > separators into
 * reactants, agents and products, each side is split at its top-level dots, and the components are
 * read as SMARTS or, on request, as SMILES. An extension block after the products numbers atoms
 * through the whole reaction and is shared out among the templates. The error tests pin which step
 * failed and on which component, since callers see both in the message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/properties/property_errors.hpp"
#include "reactions/parse/smirks.hpp"
#include "reactions/parse/template_stereo.hpp"
#include "reactions/reaction.hpp"

namespace brevantis::reactions {
namespace {

using model::query::QueryGraph;

TEST(SmirksParse, SplitsSidesComponentsAndAgents) {
  struct Case {
    const char* text;
    size_t reactants, agents, products;
  };
  const Case cases[] = {
      {"C>>O", 1, 0, 1},         {"C>N>O", 1, 1, 1},         {"C.N>O.S>P", 2, 2, 1},
      {"C->N>>O", 1, 0, 1},  // the ">" of a dative bond does not separate
      {"C . N  >>  O", 2, 0, 1}, {"C>>O my title", 1, 0, 1}, {"([C:1].[O:2])>>[C:1][O:2]", 1, 0, 1},
      {">>", 0, 0, 0},           {"C.>>O", 1, 0, 1},  // a trailing dot adds nothing
      {"  C>>O\t", 1, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = Reaction::from_smirks(c.text);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->num_reactant_templates(), c.reactants);
    EXPECT_EQ(r->num_agent_templates(), c.agents);
    EXPECT_EQ(r->num_product_templates(), c.products);
    // Parsing neither validates nor initializes, so a freshly read reaction is never ready to run
    // as it stands.
    EXPECT_TRUE(r->implicit_properties);
    EXPECT_FALSE(r->is_initialized());
  }
  auto grouped = Reaction::from_smirks("([C:1].[O:2])>>[C:1][O:2]");
  ASSERT_TRUE(grouped.has_value());
  // Parentheses around a group keep its dot from splitting it: one template with two atoms and no
  // bond between them.
  EXPECT_EQ(grouped->reactant_templates[0].atoms.size(), 2u);
  EXPECT_EQ(grouped->reactant_templates[0].bonds.size(), 0u);
  auto blanks = Reaction::from_smirks("C . N  >>  O");
  auto plain = Reaction::from_smirks("C.N>>O");
  ASSERT_TRUE(blanks && plain);
  EXPECT_EQ(blanks->reactant_templates, plain->reactant_templates);
}

// Empty components hold their position at the start and in the middle, but one trailing dot adds
// none: C..N gives three parts and C. gives one. Parentheses are removed when they enclose a whole
// component, while those of a branch, as in C(O), stay.
TEST(SmirksParse, ComponentSplitting) {
  struct Case {
    const char* side;
    std::vector<std::string_view> components;
  };
  const Case cases[] = {
      {"C.N", {"C", "N"}},
      {"([C:1].[N:2])", {"[C:1].[N:2]"}},
      {"([C:1].[N:2]).O", {"[C:1].[N:2]", "O"}},
      {"C(O).N", {"C(O)", "N"}},
      {"C..N", {"C", "", "N"}},
      {".C", {"", "C"}},
      {"C.", {"C"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    auto parts = parse::split_components(c.side);
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(*parts, c.components);
  }
}

// Separator errors give the count found, with the title already cut away, so C>O N>S counts 1 and
// not 2.
TEST(SmirksParse, ErrorsNameTheFailingStep) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"C>O", "a reaction requires at least two > characters (found 1)"},
      {"C>>O>>N", "multi-step reactions not supported (found 4 separators)"},
      {"", "a reaction requires at least two > characters (found 0)"},
      {" \t ", "a reaction requires at least two > characters (found 0)"},
      // Blanks next to separators go; any other blank starts the title,
      // which takes the second separator with it.
      {"C>O N>S", "a reaction requires at least two > characters (found 1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = Reaction::from_smirks(c.text);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), c.message);
  }
  // The end of these messages comes from the SMARTS or extension reader. Comparing only the start
  // pins the part that names the side, the component and the offset.
  const auto starts_with = [](std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
  };
  // Component numbers start again on each side. Atom and bond offsets run on across components: CC
  // before the second reactant takes 2 atoms and 1 bond, so that reactant starts at atom 2, bond
  // 1.
  const Case prefixes[] = {
      {"C>>C[", "problems constructing Product template 0 from SMARTS C[: "},
      {"C.N(>>C", "problems constructing Reactant template 1 from SMARTS N(: "},
      {"C>[>C", "problems constructing Agent template 0 from SMARTS [: "},
      {"CC>>CC |$A;B", "CX parsing for Reactant template 0 at atom 0, bond 0: unterminated CX atom record"},
      {"CC.C>>C |LN:2:1.3|", "CX lowering for Reactant template 1 at atom 2, bond 1: "},
  };
  for (const auto& c : prefixes) {
    SCOPED_TRACE(c.text);
    auto r = Reaction::from_smirks(c.text);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(starts_with(r.error().message(), c.message)) << r.error().message();
  }
}

// An atom without a label gives an empty string, so a dropped block can be checked without testing
// for null.
std::string label(const QueryGraph& g, size_t atom) {
  const auto* v = g.atoms[atom].properties.props.get("atomLabel");
  return v ? std::string((*v->as_string())->view()) : std::string();
}

TEST(SmirksParse, ExtensionBlockCountsReactantsThenAgentsThenProducts) {
  // The labels follow the order of the text, so the agent O gets C and the product S gets D.
  auto r = Reaction::from_smirks("C.N>O>S |$A;B;C;D$|");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(label(r->reactant_templates[0], 0), "A");
  EXPECT_EQ(label(r->reactant_templates[1], 0), "B");
  EXPECT_EQ(label(r->agent_templates[0], 0), "C");
  EXPECT_EQ(label(r->product_templates[0], 0), "D");

  // With the block off, one written after a blank goes with the title and
  // one written directly after the products reaches the component reader.
  ReactionParseParams off;
  off.allow_cxsmiles = false;
  auto dropped = Reaction::from_smirks_with_params("C>>O |$A;B$|", off);
  ASSERT_TRUE(dropped.has_value());
  EXPECT_EQ(label(dropped->product_templates[0], 0), "");
  auto glued = Reaction::from_smirks_with_params("C>>O|$A;B$|", off);
  ASSERT_FALSE(glued.has_value());
  // Without a blank before it, the bar is part of the product component, and the failure is a
  // SMARTS error and not one of the extension reader.
  EXPECT_TRUE(glued.error().get<ReactionParseError::Smarts>() != nullptr) << glued.error().message();
}

TEST(SmirksParse, SmilesComponentsAreSanitizedOnRequest) {
  ReactionParseParams params;
  params.use_smiles = true;
  auto raw = Reaction::from_smirks_with_params("c1ccccc1O>>CC=O", params);
  ASSERT_TRUE(raw.has_value()) << raw.error().message();
  // Six ring atoms and the oxygen make 7; hydrogens are not stored as atoms of their own.
  EXPECT_EQ(raw->reactant_templates[0].atoms.size(), 7u);
  EXPECT_EQ(raw->product_templates[0].bonds.size(), 2u);
  params.use_smiles = true;
  params.sanitize = true;
  auto sanitized = Reaction::from_smirks_with_params("C1=CC=CC=C1>>O", params);
  ASSERT_TRUE(sanitized.has_value()) << sanitized.error().message();
  // The ring is written with alternating double bonds, so the aromatic flag can only come from
  // sanitization; the same text read without it stays unflagged.
  EXPECT_TRUE(sanitized->reactant_templates[0].atoms[0].properties.is_aromatic);
  params.sanitize = false;
  auto kekule = Reaction::from_smirks_with_params("C1=CC=CC=C1>>O", params);
  ASSERT_TRUE(kekule.has_value());
  EXPECT_FALSE(kekule->reactant_templates[0].atoms[0].properties.is_aromatic);

  auto bad = Reaction::from_smirks_with_params("C>>C(", params);
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().get<ReactionParseError::Smiles>() != nullptr) << bad.error().message();
  // The byte 0xff cannot occur in UTF-8. The error counts from the start of the component: the
  // byte is at position 3 of the whole text but at index 0 of the product.
  auto bytes = Reaction::from_smirks_with_params("C>>\xff", params);
  ASSERT_FALSE(bytes.has_value());
  EXPECT_TRUE(bytes.error().get<ReactionParseError::ComponentEncoding>() != nullptr);
  ASSERT_NE(bytes.error().cause(), nullptr);
  EXPECT_EQ(bytes.error().cause()->type_name(), "Utf8Error");
  EXPECT_EQ(bytes.error().cause()->message(), "invalid utf-8 sequence of 1 bytes from index 0");
}

// A failed read of the extension block reports the reader's own error.
TEST(ReactionFromSmirks, ExtensionBlockFailureReportsTheBlockError) {
  auto bad = Reaction::from_smirks("[C:1]>>[C:1] |w:|");
  ASSERT_FALSE(bad.has_value());
  ASSERT_TRUE(bad.error().get<ReactionParseError::CxParse>() != nullptr) << bad.error().message();
  ASSERT_NE(bad.error().cause(), nullptr);
  EXPECT_EQ(bad.error().cause()->type_name(), "CxParseError");
  // The byte is counted from the opening bar of the block: bar 0, w 1, colon 2, so 3 is the
  // closing bar, where the record's content should have begun.
  EXPECT_EQ(bad.error().cause()->message(), "invalid CX wedge record at byte 3");
}

}  // namespace
}  // namespace brevantis::reactions
