/*
 * Checks that templates are copied in and out of a reaction by role, and that one extension block
 * covering the whole reaction is shared out among its templates. The block's atom numbers run
 * through the reaction text, so each template must receive the part that starts at its own offset.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/properties/property_errors.hpp"
#include "reactions/reaction.hpp"
#include "smarts/parse.hpp"
#include "smiles/cx/parse.hpp"

namespace brevantis::reactions {
namespace {

using model::query::QueryGraph;

QueryGraph parse(std::string_view text) {
  auto q = smarts::from_smarts(text);
  EXPECT_TRUE(q.has_value()) << text;
  return q ? std::move(*q) : QueryGraph{};
}

TEST(Reaction, TemplatesAreCopiedAndIndexedByRole) {
  const std::vector<QueryGraph> reactants{parse("C=O")};
  const Reaction r = Reaction::from_templates(reactants, {}, {});
  EXPECT_FALSE(r.is_initialized());
  EXPECT_FALSE(r.implicit_properties);
  auto copy = r.template_at(ReactionRole::Reactant, 0);
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(*copy, reactants[0]);
  auto missing = r.template_at(ReactionRole::Reactant, 1);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "Reactant template index 1 is outside 1 templates");
}

TEST(Reaction, ExtensionBlockIsSpreadInTextOrder) {
  // Text order is reactants, agents, products, whatever the stored order.
  Reaction r = Reaction::from_templates(std::vector<QueryGraph>{parse("CC")},
                                        std::vector<QueryGraph>{parse("CC")}, {});
  // The dot splits this text into two agent templates of one atom each.
  ASSERT_TRUE(add_agent_templates(r, parse("O.N")).has_value());
  ASSERT_EQ(r.agent_templates.size(), 2u);
  // Six fields cover six atoms in text order: two blanks for the reactant CC, A for agent O, B for
  // agent N, then C and a blank for the product CC.
  auto recs = smiles::cx::finish_cx_parse(smiles::cx::parse_cx_extensions("|$;;A;B;C;$|"));
  ASSERT_TRUE(recs.has_value());
  ASSERT_TRUE(apply_reaction_cx(r, recs->records).has_value());
  // An atom without a label gives a readable marker instead of dereferencing a null property.
  const auto label = [](const QueryGraph& g, size_t a) {
    const auto* v = g.atoms[a].properties.props.get("atomLabel");
    return v ? std::string((*v->as_string())->view()) : std::string("<none>");
  };
  EXPECT_EQ(label(r.agent_templates[0], 0), "A");
  EXPECT_EQ(label(r.agent_templates[1], 0), "B");
  EXPECT_EQ(label(r.product_templates[0], 0), "C");

  // The block parses; it is applying it that fails. The reactant and agents hold four atoms and
  // one bond, so the product starts at atom 4, bond 1, as the message says. Atom 4 is thus the
  // product's own atom 0, which has one neighbour, not two.
  auto bad = smiles::cx::finish_cx_parse(smiles::cx::parse_cx_extensions("|LN:4:1.3|"));
  ASSERT_TRUE(bad.has_value());
  auto failed = apply_reaction_cx(r, bad->records);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(),
            "CX lowering for Product template 0 at atom 4, bond 1: query graph is invalid after CX lowering: "
            "CX link-node atom 0 does not have degree two");
}

}  // namespace
}  // namespace brevantis::reactions
