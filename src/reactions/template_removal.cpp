/*
 * Removes reactant or product templates with too small a share of mapped atoms, and returns a
 * changed copy of the reaction along with the templates taken out. The public methods differ only
 * in the list they choose and in how they receive their settings; remove_unmapped does the work
 * through a pointer to the member list.
 */
#include <string_view>

#include "reactions/reaction.hpp"

namespace brevantis::reactions {

using model::query::QueryGraph;

namespace {

// A template without heavy atoms has no share to compare, and a threshold
// that is not a number compares false: both remove the template.
bool keeps_template(const QueryGraph& graph, double threshold) {
  // Mapped atoms of any element are counted, but heavy ones only from atomic number 2, so mapped
  // hydrogens can push the share above 1. One mapped atom among four heavy ones gives 0.25, which
  // is kept at a threshold of 0.2 and removed at 0.3.
  size_t mapped = 0, heavy = 0;
  for (const auto& atom : graph.atoms) {
    // Presence of the property counts, whatever its value reads as.
    if (atom.properties.rare().atom_map.has_value() ||
        atom.properties.props.get("molAtomMapNumber") != nullptr)
      ++mapped;
    if (atom.identity.atomic_number() >= 2) ++heavy;
  }
  if (heavy == 0) return false;
  return static_cast<double>(mapped) / static_cast<double>(heavy) >= threshold;
}

ReactionTemplateRemoval remove_unmapped(const Reaction& source, std::vector<QueryGraph> Reaction::*list,
                                        bool move_to_agent_templates, double threshold) {
  ReactionTemplateRemoval out{source.clone(), {}};
  std::vector<QueryGraph> kept;
  for (auto& graph : out.reaction.*list) {
    if (keeps_template(graph, threshold)) {
      kept.push_back(std::move(graph));
      continue;
    }
    // The copy has to be made before the graph is moved away below. Appending during the loop is
    // sound because agent_templates is never the list being walked.
    if (move_to_agent_templates)
      out.reaction.agent_templates.push_back(QueryGraph::clone_graph(graph, false));
    out.removed_templates.push_back(std::move(graph));
  }
  // The old list now holds only moved-from graphs, so it is replaced whole. Kept templates stay in
  // their original order, though their indices may shift.
  out.reaction.*list = std::move(kept);
  return out;
}

}  // namespace

ReactionTemplateRemoval Reaction::without_unmapped_reactants(bool move_to_agent_templates,
                                                             double threshold) const {
  return remove_unmapped(*this, &Reaction::reactant_templates, move_to_agent_templates, threshold);
}

ReactionTemplateRemoval Reaction::without_unmapped_products(bool move_to_agent_templates,
                                                            double threshold) const {
  return remove_unmapped(*this, &Reaction::product_templates, move_to_agent_templates, threshold);
}

ReactionTemplateRemoval Reaction::without_unmapped_reactants_with_params(
    const ReactionTemplateRemovalParams& params) const {
  return without_unmapped_reactants(params.move_to_agent_templates, params.threshold_unmapped_atoms);
}

ReactionTemplateRemoval Reaction::without_unmapped_products_with_params(
    const ReactionTemplateRemovalParams& params) const {
  return without_unmapped_products(params.move_to_agent_templates, params.threshold_unmapped_atoms);
}

}  // namespace brevantis::reactions
