/*
 * Turns reaction text into a Reaction whose templates are query graphs. The extension block is cut
 * off at the first "|", blanks around separators and the title are dropped, and what remains must
 * have exactly two separators. Reactant and product components are then read one by one, while the
 * agent text is read as a single graph and added afterwards. The component readers skip their
 * clean-up, so product stereo flags are set first, the block is spread over the templates next,
 * and one clean-up pass comes last. The first error ends the reading and is returned with the role
 * and index of its template where one is concerned.
 */
#include "reactions/parse/smirks.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include "diagnostics/try.hpp"
#include "model/query/query_graph.hpp"
#include "reactions/parse/template_stereo.hpp"
#include "smarts/cx_offsets.hpp"
#include "smarts/parse.hpp"
#include "smiles/cx/parse.hpp"
#include "smiles/read/parse.hpp"
#include "strings/utf8.hpp"

namespace brevantis::reactions {

std::expected<Reaction, ReactionParseError> Reaction::from_smirks(std::string_view text) {
  return parse::reaction_from_smirks(text, ReactionParseParams{}, false);
}

// The shared reader takes the choice of SMILES or SMARTS from its third argument and does not look
// at `params.use_smiles`, so the flag has to be handed on here.
std::expected<Reaction, ReactionParseError> Reaction::from_smirks_with_params(
    std::string_view text, const ReactionParseParams& params) {
  return parse::reaction_from_smirks(text, params, params.use_smiles);
}

}  // namespace brevantis::reactions

namespace brevantis::reactions::parse {

using model::query::QueryGraph;

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A ">" after "-" is the head of a dative bond, not a separator.
bool is_separator(std::string_view text, size_t i) {
  // In "C->N>>O" the first ">" follows "-" and is passed over, which leaves two separators.
  return text[i] == '>' && (i == 0 || text[i - 1] != '-');
}

size_t separator_count(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) count += is_separator(text, i);
  return count;
}

std::vector<size_t> separator_positions(std::string_view text) {
  std::vector<size_t> out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (is_separator(text, i)) out.push_back(i);
  }
  return out;
}

// The text without the runs of blanks next to a separator (as the text
// stands) or a ".", in one pass: deleting them one at a time would move the
// rest of the text for each.
std::string strip_blanks_at_separators(std::string_view text) {
  // Looks at the input and not at the output built so far, so a blank between "-" and ">" still
  // leaves that ">" a separator during this pass.
  const auto joins = [&](size_t i) { return text[i] == '.' || is_separator(text, i); };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (!is_blank(text[i])) {
      out += text[i++];
      continue;
    }
    size_t end = i;
    while (end < text.size() && is_blank(text[end])) ++end;
    // A run of blanks is kept or dropped whole: "C . N >> O name" becomes "C.N>>O name", where the
    // last blank stays because it touches neither a separator nor a dot.
    if (!(i > 0 && joins(i - 1)) && !(end < text.size() && joins(end))) out.append(text, i, end - i);
    i = end;
  }
  return out;
}

// Reads one component as a SMILES molecule and rebuilds its parts as a query graph. The reader and
// the rebuilding can each fail, and each has its own error kind.
std::expected<QueryGraph, ReactionParseError> template_from_smiles(std::string_view text,
                                                                   const ReactionParseParams& params,
                                                                   ReactionRole role, size_t index) {
  // Checked ahead of the parser so that bad bytes are reported with their position inside the
  // component.
  if (auto bad = strings::utf8_error(text)) {
    return std::unexpected(ReactionParseError::ComponentEncoding{
        role, index, model::properties::PropertyText(text), strings::utf8_error_position(*bad)});
  }
  smiles::SmilesParseParams smiles_params;
  smiles_params.replacements = params.replacements;
  smiles_params.sanitize = params.sanitize;
  // An extension block belongs to the reaction as a whole and its indices run over all templates,
  // so no single component may claim one.
  smiles_params.allow_cxsmiles = false;
  smiles_params.strict_cxsmiles = true;
  smiles_params.parse_name = false;
  // Hydrogens written as atoms stay atoms. Removing them would shift the atom indices that
  // spread_cx_block counts by.
  smiles_params.remove_hs = false;
  // clean_up_templates does this work later, after the block's records are in place.
  smiles_params.skip_cleanup = true;
  smiles_params.debug_parse = false;
  auto parts = smiles::parse_smiles(text, smiles_params, true);
  if (!parts)
    return std::unexpected(
        ReactionParseError::Smiles{role, index, std::string(text), std::move(parts).error()});
  auto rows = std::move(parts->topology).into_parts();
  auto graph = QueryGraph::from_molecule_parts(
      std::move(rows.atoms), std::move(rows.bonds), parts->properties.props,
      std::move(parts->coordinates.conformers_2d), std::move(parts->coordinates.conformers_3d),
      std::move(parts->coordinates.source_conformer_order), std::move(rows.stereo_groups), {},
      std::move(rows.substance_groups));
  if (!graph) return std::unexpected(ReactionParseError::Model{role, index, std::move(graph).error()});
  return std::move(*graph);
}

// The templates are cleaned up together once the CX block, if any, has been
// spread over them, so the bonds' bookkeeping is made only for that block.
std::expected<QueryGraph, ReactionParseError> read_component(std::string_view text,
                                                             const ReactionParseParams& params,
                                                             bool use_smiles, bool cx_block,
                                                             ReactionRole role, size_t index) {
  if (use_smiles) return template_from_smiles(text, params, role, index);
  smarts::SmartsParseParams smarts_params;
  smarts_params.replacements = params.replacements;
  smarts_params.allow_cxsmiles = false;
  smarts_params.strict_cxsmiles = true;
  smarts_params.parse_name = false;
  // As in the SMILES branch, the atom count has to stay as written for the block's indices to fit.
  smarts_params.merge_hs = false;
  smarts_params.skip_cleanup = true;
  smarts_params.debug_parse = false;
  // The atoms' bookkeeping is read by nothing before the clean-up.
  auto graph = smarts::from_smarts_with_params(text, smarts_params, {.bonds = cx_block, .atoms = false});
  if (!graph)
    return std::unexpected(
        ReactionParseError::Smarts{role, index, std::string(text), std::move(graph).error()});
  return std::move(*graph);
}

// Each template takes the records of its own atom window of the block, its
// indices counted over the templates before it in text order.
std::expected<void, ReactionParseError> spread_cx_block(Reaction& reaction, std::string_view cx_text) {
  // Both are offsets of the current template within the whole reaction. Templates of 3 and 2 atoms
  // get the windows 0 to 3 and 3 to 5, the end being excluded.
  uint64_t atoms = 0, bonds = 0;
  for (const TemplateRef& ref : templates_in_text_order(reaction)) {
    QueryGraph& graph = reaction.templates(ref.role)[ref.index];
    const uint64_t end = atoms + graph.atoms.size();
    // Must come before the casts below, which would otherwise cut the offsets down to 32 bits
    // without notice.
    if (end > UINT32_MAX) return std::unexpected(ReactionParseError::OffsetOverflow{});
    const smiles::cx::CxAtomWindow window{static_cast<uint32_t>(atoms), static_cast<uint32_t>(end)};
    // The block's full text is parsed anew for each template, with the window choosing the
    // records, so the work grows with the number of templates.
    auto parsed = smiles::cx::finish_cx_parse(smiles::cx::parse_cx_extensions(cx_text, window));
    if (!parsed) {
      return std::unexpected(
          ReactionParseError::CxParse{ref.role, ref.index, atoms, bonds, std::move(parsed).error()});
    }
    if (auto lowered = smarts::lower_template_cx_records(graph, parsed->records, atoms, bonds); !lowered) {
      return std::unexpected(
          ReactionParseError::CxLowering{ref.role, ref.index, atoms, bonds, std::move(lowered).error()});
    }
    // Advanced only after the lowering, which needs the offsets where this template starts.
    atoms = end;
    bonds += graph.bonds.size();
    if (bonds > UINT32_MAX) return std::unexpected(ReactionParseError::OffsetOverflow{});
  }
  return {};
}

// Has to follow spread_cx_block, which works on graphs that are not yet cleaned up. It also runs
// when there is no block, since the component readers have left this step out in either case.
std::expected<void, ReactionParseError> clean_up_templates(Reaction& reaction) {
  for (const TemplateRef& ref : templates_in_text_order(reaction)) {
    if (auto r = smarts::cleanup_after_parsing(reaction.templates(ref.role)[ref.index]); !r)
      return std::unexpected(ReactionParseError::ParserCleanup{ref.role, ref.index, std::move(r).error()});
  }
  return {};
}

}  // namespace

// Walks the side once, tracking the parenthesis depth and whether the current component began with
// "(". An empty side gives an empty list and a dot at the very end adds nothing, but "C..N" gives
// an empty component in the middle. The results are views into `side`, so its text must outlive
// them.
std::expected<std::vector<std::string_view>, ReactionParseError> split_components(std::string_view side) {
  if (side.size() >= (uint64_t{1} << 32)) return std::unexpected(ReactionParseError::OffsetOverflow{});
  enum class Grouping : uint8_t { None, Open, Closed };
  std::vector<std::string_view> out;
  const auto take = [&](size_t start, size_t end,
                        Grouping grouping) -> std::expected<void, ReactionParseError> {
    if (start > end || end > side.size())
      return std::unexpected(ReactionParseError::ComponentBounds{start, end});
    std::string_view component = side.substr(start, end - start);
    // For "(C.N).O" the first component loses its parentheses and becomes "C.N"; the second is
    // "O".
    if (grouping == Grouping::Closed && component.size() >= 2)
      component = component.substr(1, component.size() - 2);
    out.push_back(component);
    return {};
  };
  int64_t depth = 0;
  Grouping grouping = Grouping::None;
  size_t start = 0;
  for (size_t i = 0; i < side.size(); ++i) {
    switch (side[i]) {
      case '(':
        // Only a parenthesis at the first character of a component opens a group. A branch as in
        // "CC(=O)O" leaves the grouping at None, so its parentheses are kept.
        if (i == start) grouping = Grouping::Open;
        ++depth;
        break;
      case ')':
        // The depth is tested before it is lowered, so 1 means the outermost level. In "(C(C)C)"
        // the inner ")" is met at depth 2 and does not close the group.
        if (depth == 1 && grouping == Grouping::Open) grouping = Grouping::Closed;
        --depth;
        break;
      case '.':
        if (depth != 0) break;
        BV_TRY(take(start, i, grouping));
        start = i + 1;
        grouping = Grouping::None;
        break;
      default:
        break;
    }
  }
  // The last component has no dot after it to trigger the call in the loop.
  if (start < side.size()) BV_TRY(take(start, side.size(), grouping));
  return out;
}

std::expected<Reaction, ReactionParseError> reaction_from_smirks(std::string_view text,
                                                                 const ReactionParseParams& params,
                                                                 bool use_smiles) {
  std::string_view cx_text;
  std::string_view reaction_text = text;
  if (params.allow_cxsmiles) {
    const size_t bar = text.find('|');
    // Text that starts with the bar is not cut, as no reaction would be left before it.
    if (bar != std::string_view::npos && bar > 0) {
      cx_text = smarts::trim_ascii_whitespace(text.substr(bar));
      reaction_text = text.substr(0, bar);
    }
  }
  const std::string_view trimmed = smarts::trim_ascii_whitespace(reaction_text);
  if (trimmed.empty()) return std::unexpected(ReactionParseError::Separators{0});
  const size_t separators = separator_count(trimmed);
  // Only too few are refused at this point. A ">" inside the title is counted as well, so the
  // upper limit has to wait until the title is gone.
  if (separators < 2) return std::unexpected(ReactionParseError::Separators{separators});

  std::string work = strip_blanks_at_separators(trimmed);
  // What follows the first blank is the reaction's title, which is not kept.
  for (size_t i = 0; i < work.size(); ++i) {
    // Blanks beside dots and separators are already gone, so the first one left marks the title:
    // "C.N>>O name" is cut to "C.N>>O".
    if (is_blank(work[i])) {
      work.resize(i);
      break;
    }
  }
  // Counted again because the steps above can change the number. In "C- >N>O" the first ">"
  // follows a blank and counts, but once the blank is removed it follows "-" and no longer does,
  // which leaves one.
  const std::vector<size_t> cut = separator_positions(work);
  if (cut.size() < 2) return std::unexpected(ReactionParseError::Separators{cut.size()});
  if (cut.size() > 2) return std::unexpected(ReactionParseError::MultiStep{cut.size()});
  // The three parts and the components made from them are views into `work`, which must not change
  // from here on.
  const std::string_view all(work);
  const std::string_view reactant_text = all.substr(0, cut[0]);
  // In "CO>[Pd]>CN" the cuts are at 2 and 7, so the agent text starts at 3 and has 4 characters.
  // With ">>" the length is 0.
  const std::string_view agent_text = all.substr(cut[0] + 1, cut[1] - cut[0] - 1);
  const std::string_view product_text = all.substr(cut[1] + 1);

  const bool cx_block = params.allow_cxsmiles && !cx_text.empty();
  Reaction reaction;
  // An empty side is accepted and simply gives no templates.
  const auto reactants = BV_TRY(split_components(reactant_text));
  const auto products = BV_TRY(split_components(product_text));
  // One template per component, each a few hundred bytes even when empty:
  // lists grown by doubling would hold up to as many again unused.
  reaction.reactant_templates.reserve(reactants.size());
  reaction.product_templates.reserve(products.size());
  for (size_t k = 0; k < reactants.size(); ++k) {
    reaction.reactant_templates.push_back(
        BV_TRY(read_component(reactants[k], params, use_smiles, cx_block, ReactionRole::Reactant, k)));
  }
  for (size_t k = 0; k < products.size(); ++k) {
    reaction.product_templates.push_back(
        BV_TRY(read_component(products[k], params, use_smiles, cx_block, ReactionRole::Product, k)));
  }
  // Compares the chiral tags as the component readers left them, before the block and the clean-up
  // touch the templates.
  BV_TRY(prepare_product_stereo(reaction));
  // Agents are not split at their dots here: the whole text is read as one graph under index 0, so
  // a reading error in any agent reports that index.
  if (!agent_text.empty()) {
    const QueryGraph agents =
        BV_TRY(read_component(agent_text, params, use_smiles, cx_block, ReactionRole::Agent, 0));
    BV_TRY(add_agent_templates(reaction, agents));
  }
  // The offsets run over the templates in text order, so the agents must have been added before
  // the block is spread.
  if (cx_block) BV_TRY(spread_cx_block(reaction, cx_text));
  BV_TRY(clean_up_templates(reaction));
  reaction.implicit_properties = true;
  return reaction;
}

}  // namespace brevantis::reactions::parse
