#pragma once

// A reaction as a set of query templates: reactants matched against input
// molecules, products built from the matches, and agents carried along.

#include <cstddef>
#include <expected>
#include <span>
#include <vector>

#include "model/property_store.hpp"
#include "model/query/query_graph.hpp"
#include "reactions/reaction_errors.hpp"
#include "reactions/role.hpp"
#include "search/match_types.hpp"
#include "smiles/cx/records.hpp"

namespace brevantis::reactions {

struct Reaction {
  std::vector<model::query::QueryGraph> reactant_templates;
  std::vector<model::query::QueryGraph> product_templates;
  std::vector<model::query::QueryGraph> agent_templates;
  search::SubstructMatchParams match_params;
  model::PropertyStore properties;
  // True until the reactant templates have passed validation.
  bool needs_initialization = true;
  // Product atoms may take unspecified properties from their reactant atoms.
  bool implicit_properties = false;

  // Deep copies of the templates, in the given order.
  static Reaction from_templates(std::span<const model::query::QueryGraph> reactants,
                                 std::span<const model::query::QueryGraph> products,
                                 std::span<const model::query::QueryGraph> agents);

  const std::vector<model::query::QueryGraph>& templates(ReactionRole role) const;
  std::expected<model::query::QueryGraph, ReactionModelError> template_at(ReactionRole role,
                                                                          size_t index) const;
  bool is_initialized() const { return !needs_initialization; }
};

// A template with its place in the reaction text.
struct TemplateRef {
  ReactionRole role = ReactionRole::Reactant;
  size_t index = 0;
  const model::query::QueryGraph* graph = nullptr;
};

// Text order: reactants, agents, products, each list in stored order. The
// extension block of a reaction counts atoms and bonds in this order.
std::vector<TemplateRef> templates_in_text_order(const Reaction& reaction);

// Appends one agent template per connected component of `agents`.
std::expected<void, ReactionParseError> add_agent_templates(Reaction& reaction,
                                                            const model::query::QueryGraph& agents);

// Lowers the reaction's extension block template by template, each with the
// running atom and bond offsets of the templates before it in text order.
std::expected<void, ReactionParseError> apply_reaction_cx(Reaction& reaction,
                                                          std::span<const smiles::cx::CxRecord> records);

}  // namespace brevantis::reactions
