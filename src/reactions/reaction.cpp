/*
 * Builds, copies and extends the reaction value. Copying goes through one helper that clones each
 * template graph, and the derivations start from a full clone and change that, so the receiver
 * stays as it was. Role lookup is shared by the const and mutable accessors. Applying an extension
 * block walks the templates in text order and keeps running atom and bond offsets, so that order
 * must match the one the block was numbered in.
 */
#include "reactions/reaction.hpp"

#include <utility>

#include "smarts/cx_offsets.hpp"
#include "smarts/query_fragments.hpp"

namespace brevantis::reactions {

using model::query::QueryGraph;

namespace {

std::vector<QueryGraph> deep_copies(std::span<const QueryGraph> templates) {
  std::vector<QueryGraph> out;
  out.reserve(templates.size());
  for (const auto& t : templates) out.push_back(QueryGraph::clone_graph(t, false));
  return out;
}

// The list of one role, const or not as the reaction is.
template <class R>
auto& templates_of(R& reaction, ReactionRole role) {
  // Agent leaves the switch by break, so the last return serves it and every path returns a list.
  switch (role) {
    case ReactionRole::Reactant:
      return reaction.reactant_templates;
    case ReactionRole::Product:
      return reaction.product_templates;
    case ReactionRole::Agent:
      break;
  }
  return reaction.agent_templates;
}

}  // namespace

// Match parameters, properties and flags keep their defaults, so the result still needs
// initialization and has implicit properties off.
Reaction Reaction::from_templates(std::span<const QueryGraph> reactants, std::span<const QueryGraph> products,
                                  std::span<const QueryGraph> agents) {
  Reaction r;
  r.reactant_templates = deep_copies(reactants);
  r.product_templates = deep_copies(products);
  r.agent_templates = deep_copies(agents);
  return r;
}

void Reaction::clone_from(const Reaction& source) {
  // Cloning onto itself would rebuild all three lists and leave pointers into the old ones
  // dangling.
  if (this == &source) return;
  reactant_templates = deep_copies(source.reactant_templates);
  product_templates = deep_copies(source.product_templates);
  agent_templates = deep_copies(source.agent_templates);
  // The callbacks are shared pointers to immutable checks: copying the
  // record shares them.
  match_params = source.match_params;
  properties = source.properties;
  needs_initialization = source.needs_initialization;
  implicit_properties = source.implicit_properties;
}

Reaction Reaction::clone() const {
  Reaction r;
  r.clone_from(*this);
  return r;
}

Reaction Reaction::with_reactant_template(const QueryGraph& graph) const {
  Reaction r = clone();
  r.reactant_templates.push_back(QueryGraph::clone_graph(graph, false));
  r.needs_initialization = true;
  return r;
}

Reaction Reaction::with_product_template(const QueryGraph& graph) const {
  Reaction r = clone();
  r.product_templates.push_back(QueryGraph::clone_graph(graph, false));
  return r;
}

Reaction Reaction::with_agent_template(const QueryGraph& graph) const {
  Reaction r = clone();
  r.agent_templates.push_back(QueryGraph::clone_graph(graph, false));
  return r;
}

Reaction Reaction::with_match_params(const search::SubstructMatchParams& params) const {
  Reaction r = clone();
  r.match_params = params;
  return r;
}

Reaction Reaction::with_implicit_properties(bool enabled) const {
  Reaction r = clone();
  r.implicit_properties = enabled;
  return r;
}

ReactionTemplateRemoval Reaction::without_agents() const {
  // The agents are moved out of the clone, not out of the receiver. The clear afterwards is needed
  // because a moved-from vector has no specified content.
  ReactionTemplateRemoval out{clone(), {}};
  out.removed_templates = std::move(out.reaction.agent_templates);
  out.reaction.agent_templates.clear();
  return out;
}

const std::vector<QueryGraph>& Reaction::templates(ReactionRole role) const {
  return templates_of(*this, role);
}

std::vector<QueryGraph>& Reaction::templates(ReactionRole role) { return templates_of(*this, role); }

std::expected<QueryGraph, ReactionModelError> Reaction::template_at(ReactionRole role, size_t index) const {
  const auto& list = templates(role);
  // An index equal to the size is refused too: with two templates, index 2 returns an error
  // holding the role, 2 and 2.
  if (index >= list.size())
    return std::unexpected(ReactionModelError::TemplateIndex{role, index, list.size()});
  return QueryGraph::clone_graph(list[index], false);
}

// The returned pointers refer to the graphs inside `reaction`, so they last only until a template
// list is reallocated or the reaction goes away.
std::vector<TemplateRef> templates_in_text_order(const Reaction& reaction) {
  std::vector<TemplateRef> out;
  for (const ReactionRole role : {ReactionRole::Reactant, ReactionRole::Agent, ReactionRole::Product}) {
    const auto& list = reaction.templates(role);
    for (size_t k = 0; k < list.size(); ++k) out.push_back({role, k, &list[k]});
  }
  return out;
}

std::expected<void, ReactionParseError> add_agent_templates(Reaction& reaction, const QueryGraph& agents) {
  // Splitting comes before any change, so a failure leaves the agent list as it was.
  auto fragments = smarts::split_agent_fragments(agents);
  if (!fragments) return std::unexpected(ReactionParseError::AgentFragments{std::move(fragments).error()});
  reaction.agent_templates.reserve(reaction.agent_templates.size() + fragments->size());
  for (auto& f : *fragments) reaction.agent_templates.push_back(std::move(f));
  return {};
}

std::expected<void, ReactionParseError> apply_reaction_cx(Reaction& reaction,
                                                          std::span<const smiles::cx::CxRecord> records) {
  uint64_t atoms = 0, bonds = 0;
  for (const auto& ref : templates_in_text_order(reaction)) {
    // The reference holds a const pointer; role and index lead to the same graph for editing.
    QueryGraph& graph = reaction.templates(ref.role)[ref.index];
    // With templates of 3 atoms and 2 bonds, then 4 atoms and 3 bonds, the calls get offsets 0 and
    // 0, then 3 and 2. An error returns at once, and templates lowered earlier stay changed.
    if (auto r = smarts::lower_template_cx_records(graph, records, atoms, bonds); !r) {
      return std::unexpected(
          ReactionParseError::CxLowering{ref.role, ref.index, atoms, bonds, std::move(r).error()});
    }
    atoms += graph.atoms.size();
    bonds += graph.bonds.size();
    // The sums are 64 bits wide, so passing the 32-bit limit is seen here instead of wrapping. The
    // last template is checked as well.
    if (atoms > UINT32_MAX || bonds > UINT32_MAX)
      return std::unexpected(ReactionParseError::OffsetOverflow{});
  }
  return {};
}

}  // namespace brevantis::reactions
