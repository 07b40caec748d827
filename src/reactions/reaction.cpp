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

Reaction Reaction::from_templates(std::span<const QueryGraph> reactants, std::span<const QueryGraph> products,
                                  std::span<const QueryGraph> agents) {
  Reaction r;
  r.reactant_templates = deep_copies(reactants);
  r.product_templates = deep_copies(products);
  r.agent_templates = deep_copies(agents);
  return r;
}

const std::vector<QueryGraph>& Reaction::templates(ReactionRole role) const {
  return templates_of(*this, role);
}

std::expected<QueryGraph, ReactionModelError> Reaction::template_at(ReactionRole role, size_t index) const {
  const auto& list = templates(role);
  if (index >= list.size())
    return std::unexpected(ReactionModelError::TemplateIndex{role, index, list.size()});
  return QueryGraph::clone_graph(list[index], false);
}

std::vector<TemplateRef> templates_in_text_order(const Reaction& reaction) {
  std::vector<TemplateRef> out;
  for (const ReactionRole role : {ReactionRole::Reactant, ReactionRole::Agent, ReactionRole::Product}) {
    const auto& list = reaction.templates(role);
    for (size_t k = 0; k < list.size(); ++k) out.push_back({role, k, &list[k]});
  }
  return out;
}

std::expected<void, ReactionParseError> add_agent_templates(Reaction& reaction, const QueryGraph& agents) {
  auto fragments = smarts::split_agent_fragments(agents);
  if (!fragments) return std::unexpected(ReactionParseError::AgentFragments{std::move(fragments).error()});
  for (auto& f : *fragments) reaction.agent_templates.push_back(std::move(f));
  return {};
}

std::expected<void, ReactionParseError> apply_reaction_cx(Reaction& reaction,
                                                          std::span<const smiles::cx::CxRecord> records) {
  uint64_t atoms = 0, bonds = 0;
  for (const auto& ref : templates_in_text_order(reaction)) {
    QueryGraph& graph = templates_of(reaction, ref.role)[ref.index];
    if (auto r = smarts::lower_template_cx_records(graph, records, atoms, bonds); !r) {
      return std::unexpected(
          ReactionParseError::CxLowering{ref.role, ref.index, atoms, bonds, std::move(r).error()});
    }
    atoms += graph.atoms.size();
    bonds += graph.bonds.size();
    if (atoms > UINT32_MAX || bonds > UINT32_MAX)
      return std::unexpected(ReactionParseError::OffsetOverflow{});
  }
  return {};
}

}  // namespace brevantis::reactions
