/*
 * Writes a reaction as reactants, agents and products separated by ">", with an optional extension
 * block after a blank. The public overloads all lead to the three-argument to_smirks, which has
 * write_side produce each part. The writer's output for each template is gathered in one shared
 * list, and the extension block is composed from that list and the templates.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "diagnostics/try.hpp"
#include "paths/components.hpp"
#include "reactions/reaction.hpp"
#include "smarts/query_cx_composition.hpp"
#include "smarts/write.hpp"

namespace brevantis::reactions {

namespace {

// The outputs are gathered in this order and later matched by position with
// templates_in_text_order, so the two orders must agree.
constexpr ReactionRole kTextOrder[] = {ReactionRole::Reactant, ReactionRole::Agent, ReactionRole::Product};

// One side's text; the writer's outputs are kept in stored template order
// for the extension block whatever order the texts are joined in.
std::expected<std::string, ReactionWriteError> write_side(
    const Reaction& reaction, ReactionRole role, const ReactionWriteParams& params,
    std::vector<smarts::TemplateSmartsOutput>& outputs) {
  const smarts::SmartsWriteParams smarts_params{true, params.isomeric_smiles, params.include_dative_bonds,
                                                params.rooted_at_atom};
  const auto& list = reaction.templates(role);
  std::vector<std::string> texts;
  texts.reserve(list.size());
  for (size_t index = 0; index < list.size(); ++index) {
    auto written = smarts::write_template_smarts(list[index], smarts_params);
    if (!written)
      return std::unexpected(ReactionWriteError::Template{role, index, std::move(written).error()});
    // A template of two fragments written as "C.N" becomes "(C.N)", while one with a single
    // component is left bare.
    auto components = paths::query_graph_components(list[index]);
    if (!components)
      return std::unexpected(ReactionWriteError::Connectivity{role, index, std::move(components).error()});
    // Parentheses keep a template of several fragments one template when
    // the text is read back.
    texts.push_back(components->components.size() >= 2 ? "(" + written->smarts + ")" : written->smarts);
    // Moved only after its text has been copied into texts.
    outputs.push_back(std::move(*written));
  }
  // Only the texts are sorted, so "O" and "C" are joined as "C.O" while outputs still lists them
  // as stored.
  if (params.canonical) std::sort(texts.begin(), texts.end());
  std::string side;
  // Texts "C" and "" join to "C.", and the extra dot added below makes it "C..".
  for (size_t k = 0; k < texts.size(); ++k) {
    if (k > 0) side += '.';
    side += texts[k];
  }
  // The reader drops a trailing dot, so a last template without atoms needs
  // one more to be read back.
  if (!texts.empty() && texts.back().empty()) side += '.';
  return side;
}

}  // namespace

std::expected<std::string, ReactionWriteError> Reaction::to_smirks(const ReactionWriteParams& params,
                                                                   bool with_cx, uint32_t cx_fields) const {
  std::vector<smarts::TemplateSmartsOutput> outputs;
  outputs.reserve(reactant_templates.size() + agent_templates.size() + product_templates.size());
  std::string text;
  for (const ReactionRole role : kTextOrder) {
    // Both separators are written even when a part is empty, so a reaction without agents has ">>"
    // in the middle.
    if (role != ReactionRole::Reactant) text += '>';
    text += BV_TRY(write_side(*this, role, params, outputs));
  }
  if (!with_cx) return text;

  // Each entry points into outputs, so that list must not grow or move from here until the block
  // is composed.
  std::vector<smarts::CxTemplate> templates;
  templates.reserve(outputs.size());
  size_t k = 0;
  for (const TemplateRef& ref : templates_in_text_order(*this))
    templates.push_back({ref.graph, &outputs[k++]});
  auto composed = smarts::compose_reaction_cx(templates, cx_fields);
  if (!composed) return std::unexpected(ReactionWriteError::Cx{std::move(composed).error()});
  // An empty block adds no blank, which leaves the text the same as without the extension.
  if (!composed->cx_text.empty()) {
    text += ' ';
    text += composed->cx_text;
  }
  return text;
}

std::expected<std::string, ReactionWriteError> Reaction::to_smirks() const {
  return to_smirks(ReactionWriteParams{}, false, smarts::kAllCxFields);
}

std::expected<std::string, ReactionWriteError> Reaction::to_cx_smirks() const {
  return to_smirks(ReactionWriteParams{}, true, smarts::kAllCxFields);
}

std::expected<std::string, ReactionWriteError> Reaction::to_smirks_with_params(
    const ReactionWriteParams& params) const {
  return to_smirks(params, false, smarts::kAllCxFields);
}

std::expected<std::string, ReactionWriteError> Reaction::to_cx_smirks_with_params(
    const ReactionWriteParams& params) const {
  // Only this overload lets the parameters choose the extension fields; to_cx_smirks asks for all
  // of them.
  return to_smirks(params, true, params.cx_fields.bits);
}

}  // namespace brevantis::reactions
