/*
 * Checks the reaction value type: how changed copies are derived, what copies share, how templates
 * are looked up by role, and how agents or poorly mapped templates are taken out. Reactions come
 * from reaction text or from parsed templates. Several tests go back to the source reaction after
 * deriving from it, to show that it has not changed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "reactions/parse/smirks.hpp"
#include "reactions/reaction.hpp"
#include "smarts/parse.hpp"

namespace brevantis::reactions {
namespace {

using model::query::QueryGraph;

// A text that does not parse is recorded as a failure and gives an empty graph, so the calling
// test can continue.
QueryGraph query(std::string_view text) {
  auto q = smarts::from_smarts(text);
  EXPECT_TRUE(q.has_value()) << text;
  return q ? std::move(*q) : QueryGraph{};
}

Reaction read(std::string_view text) {
  auto r = Reaction::from_smirks(text);
  EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error().message());
  return r ? std::move(*r) : Reaction{};
}

TEST(ReactionModel, DerivationsCopyAndKeepTheReceiver) {
  Reaction base = Reaction::from_templates(std::vector<QueryGraph>{query("[C:1]=O")}, {}, {});
  base.needs_initialization = false;  // as after a successful initialization
  struct Case {
    const char* name;
    Reaction derived;
    bool initialized;
    size_t reactants, products, agents;
  };
  search::SubstructMatchParams params;
  params.max_matches = 7;
  // Each copy is derived from the same base, so the counts do not build up: one reactant plus one
  // added gives 2, and the later rows start from 1 again. Only a new reactant template clears the
  // initialized state.
  const Case cases[] = {
      {"reactant invalidates", base.with_reactant_template(query("N")), false, 2, 0, 0},
      {"product keeps", base.with_product_template(query("N")), true, 1, 1, 0},
      {"agent keeps", base.with_agent_template(query("N")), true, 1, 0, 1},
      {"match params keep", base.with_match_params(params), true, 1, 0, 0},
      {"implicit properties keep", base.with_implicit_properties(true), true, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.derived.is_initialized(), c.initialized);
    EXPECT_EQ(c.derived.num_reactant_templates(), c.reactants);
    EXPECT_EQ(c.derived.num_product_templates(), c.products);
    EXPECT_EQ(c.derived.num_agent_templates(), c.agents);
  }
  // These indexes follow the table's order: 3 is the match parameter row and 4 the implicit
  // property row.
  EXPECT_EQ(cases[3].derived.match_params.max_matches, 7u);
  EXPECT_TRUE(cases[4].derived.implicit_properties);
  EXPECT_EQ(base.num_reactant_templates(), 1u);
  EXPECT_FALSE(base.implicit_properties);
}

TEST(ReactionModel, CopySharesCallbacksButNoTemplate) {
  Reaction r = Reaction::from_templates(std::vector<QueryGraph>{query("C")}, {}, {});
  r.match_params.extra_final_check = std::make_shared<const search::FinalCheck>();
  const Reaction copy = r.clone();
  // The callback is compared by pointer, so both reactions must hold the same object. The template
  // atoms must lie in separate storage, with equal contents, so that editing one reaction's
  // templates leaves the other alone.
  EXPECT_EQ(copy.match_params.extra_final_check, r.match_params.extra_final_check);
  EXPECT_NE(copy.reactant_templates[0].atoms.data(), r.reactant_templates[0].atoms.data());
  EXPECT_EQ(copy.reactant_templates[0], r.reactant_templates[0]);
}

TEST(ReactionModel, TemplateAccessorsNameTheRoleWhenOutOfRange) {
  // The text order is reactants, agents, products, so N is the agent here.
  const Reaction r = read("C>N>O");
  ASSERT_TRUE(r.agent_template(0).has_value());
  const auto cases = {std::pair{r.reactant_template(1), "Reactant template index 1 is outside 1 templates"},
                      std::pair{r.product_template(3), "Product template index 3 is outside 1 templates"},
                      std::pair{r.agent_template(1), "Agent template index 1 is outside 1 templates"}};
  for (const auto& [result, message] : cases) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), message);
  }
}

TEST(ReactionModel, WithoutAgentsReportsTheRemovedAgents) {
  const Reaction r = read("C>O.N>C");
  const auto out = r.without_agents();
  EXPECT_EQ(out.reaction.num_agent_templates(), 0u);
  ASSERT_EQ(out.removed_templates.size(), 2u);
  // Removed templates come back in their stored order, and the source reaction still holds both.
  EXPECT_EQ(out.removed_templates[0], r.agent_templates[0]);
  EXPECT_EQ(r.num_agent_templates(), 2u);
  const auto none = read("C>>O").without_agents();
  EXPECT_TRUE(none.removed_templates.empty());
  EXPECT_EQ(none.reaction.num_reactant_templates(), 1u);
}

TEST(ReactionTemplateRemoval, KeepsTemplatesWithEnoughMappedAtoms) {
  struct Case {
    const char* name;
    const char* text;
    double threshold;
    bool move;
    size_t kept, removed, agents;
  };
  // The ratio is mapped atoms over heavy atoms. [C:1]O gives 1/2, kept at 0.5 but removed at 0.6,
  // while CCO gives 0/3. Mapped hydrogens count above the line only, so one carbon with two of
  // them gives 3/1. A lone hydrogen has no heavy atom to divide by and is removed. No ratio
  // compares as reaching a threshold that is not a number, so everything goes.
  const Case cases[] = {
      {"unmapped solvent removed and moved", "[C:1]O.CCO>>[C:1]=O", 0.2, true, 1, 1, 1},
      {"ratio equal to threshold keeps", "[C:1]O.CCO>>[C:1]=O", 0.5, true, 1, 1, 1},
      {"ratio below threshold removes", "[C:1]O.CCO>>[C:1]=O", 0.6, true, 0, 2, 2},
      {"not moved to agents", "[C:1]O.CCO>>[C:1]=O", 0.2, false, 1, 1, 0},
      {"hydrogen alone has no heavy atom", "[H:1].[C:2]>>[C:2][H:1]", 0.2, true, 1, 1, 1},
      {"mapped hydrogens push the ratio above one", "[C:1]([H:2])[H:3]>>[C:1]", 0.2, true, 1, 0, 0},
      {"not a number removes all", "[C:1]O>>[C:1]", std::nan(""), true, 0, 1, 1},
      {"no reactants", ">>C", 0.2, true, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Reaction r = read(c.text);
    const auto out = r.without_unmapped_reactants(c.move, c.threshold);
    EXPECT_EQ(out.reaction.num_reactant_templates(), c.kept);
    EXPECT_EQ(out.removed_templates.size(), c.removed);
    EXPECT_EQ(out.reaction.num_agent_templates(), c.agents);
    // Filtering the reactants must leave the products as they were, even when every reactant is
    // removed.
    EXPECT_EQ(out.reaction.num_product_templates(), r.num_product_templates());
  }
  const Reaction r = read("[C:1]O.CCO>>[C:1]=O.O");
  // With default parameters the unmapped O is removed and moved to the agents. The reaction had no
  // agents before, so it is found at index 0.
  const auto out = r.without_unmapped_products_with_params(ReactionTemplateRemovalParams{});
  ASSERT_EQ(out.removed_templates.size(), 1u);
  EXPECT_EQ(out.removed_templates[0], r.product_templates[1]);
  EXPECT_EQ(out.reaction.agent_templates[0], r.product_templates[1]);
  EXPECT_EQ(r.num_product_templates(), 2u);
}

}  // namespace
}  // namespace brevantis::reactions
