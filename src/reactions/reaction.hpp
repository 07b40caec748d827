#pragma once

// A reaction as a set of query templates: reactants matched against input
// molecules, products built from the matches, and agents carried along.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/properties/property_store.hpp"
#include "model/query/query_graph.hpp"
#include "reactions/params.hpp"
#include "reactions/reaction_errors.hpp"
#include "reactions/role.hpp"
#include "search/match_types.hpp"
#include "smiles/cx/records.hpp"

namespace brevantis::reactions {

struct ReactionTemplateRemoval;

// A plain value: copies are deep, except that the match callbacks are shared
// (they are immutable and reference counted). The template lists and flags
// are public; the derivations below return changed copies and leave the
// receiver alone.
struct Reaction {
  std::vector<model::query::QueryGraph> reactant_templates;
  std::vector<model::query::QueryGraph> product_templates;
  std::vector<model::query::QueryGraph> agent_templates;
  search::SubstructMatchParams match_params;
  model::properties::PropertyStore properties;
  // True until the reactant templates have passed validation.
  bool needs_initialization = true;
  // Product atoms may take unspecified properties from their reactant atoms.
  bool implicit_properties = false;

  // Deep copies of the templates, in the given order.
  static Reaction from_templates(std::span<const model::query::QueryGraph> reactants,
                                 std::span<const model::query::QueryGraph> products,
                                 std::span<const model::query::QueryGraph> agents);

  // Replaces this reaction's templates, parameters, properties and flags
  // by copies of `source`'s.
  void clone_from(const Reaction& source);
  Reaction clone() const;

  // Read from reaction text; the reaction starts uninitialized, with
  // implicit properties on.
  static std::expected<Reaction, ReactionParseError> from_smirks(std::string_view text);
  static std::expected<Reaction, ReactionParseError> from_smirks_with_params(
      std::string_view text, const ReactionParseParams& params);

  // Reaction text of the templates; `with_cx` appends one extension block
  // of the selected `cx_fields` for all templates.
  std::expected<std::string, ReactionWriteError> to_smirks(const ReactionWriteParams& params, bool with_cx,
                                                           uint32_t cx_fields) const;
  std::expected<std::string, ReactionWriteError> to_smirks() const;
  std::expected<std::string, ReactionWriteError> to_cx_smirks() const;
  std::expected<std::string, ReactionWriteError> to_smirks_with_params(
      const ReactionWriteParams& params) const;
  std::expected<std::string, ReactionWriteError> to_cx_smirks_with_params(
      const ReactionWriteParams& params) const;

  const std::vector<model::query::QueryGraph>& templates(ReactionRole role) const;
  std::vector<model::query::QueryGraph>& templates(ReactionRole role);
  std::expected<model::query::QueryGraph, ReactionModelError> template_at(ReactionRole role,
                                                                          size_t index) const;
  bool is_initialized() const { return !needs_initialization; }

  size_t num_reactant_templates() const { return reactant_templates.size(); }
  size_t num_product_templates() const { return product_templates.size(); }
  size_t num_agent_templates() const { return agent_templates.size(); }
  std::expected<model::query::QueryGraph, ReactionModelError> reactant_template(size_t index) const {
    return template_at(ReactionRole::Reactant, index);
  }
  std::expected<model::query::QueryGraph, ReactionModelError> product_template(size_t index) const {
    return template_at(ReactionRole::Product, index);
  }
  std::expected<model::query::QueryGraph, ReactionModelError> agent_template(size_t index) const {
    return template_at(ReactionRole::Agent, index);
  }

  // A new reactant template invalidates any earlier validation; product and
  // agent templates do not change what validation of the reactants found.
  Reaction with_reactant_template(const model::query::QueryGraph& graph) const;
  Reaction with_product_template(const model::query::QueryGraph& graph) const;
  Reaction with_agent_template(const model::query::QueryGraph& graph) const;
  Reaction with_match_params(const search::SubstructMatchParams& params) const;
  Reaction with_implicit_properties(bool enabled) const;
  ReactionTemplateRemoval without_agents() const;

  // Reactant (product) templates with too small a share of mapped atoms are
  // taken out and reported, and optionally kept as agents.
  ReactionTemplateRemoval without_unmapped_reactants(bool move_to_agent_templates, double threshold) const;
  ReactionTemplateRemoval without_unmapped_products(bool move_to_agent_templates, double threshold) const;
  ReactionTemplateRemoval without_unmapped_reactants_with_params(
      const ReactionTemplateRemovalParams& params) const;
  ReactionTemplateRemoval without_unmapped_products_with_params(
      const ReactionTemplateRemovalParams& params) const;
};

struct ReactionTemplateRemoval {
  Reaction reaction;
  std::vector<model::query::QueryGraph> removed_templates;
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
