/*
 * Turns the text form of tautomer transforms and score terms into compiled queries and code lists.
 * A transform is all or nothing: a bad charge symbol or an unparsable SMARTS is returned as an
 * error, and compile_transforms passes the first one up and drops the rows already built. A score
 * term instead swallows a parse failure and keeps a null pattern.
 */
#include "tautomers/transform.hpp"

#include <utility>

#include "smarts/parse.hpp"

namespace brevantis::tautomers {

namespace {

// Characters other than the four symbols are skipped, not rejected, so "=-" gives Double, Single.
// Empty text gives an empty list, which edited_bond_order takes as the request to swap single and
// double.
std::vector<model::BondOrder> bond_codes(std::string_view text) {
  std::vector<model::BondOrder> out;
  for (const char c : text) {
    switch (c) {
      case '-':
        out.push_back(model::BondOrder::Single);
        break;
      case '=':
        out.push_back(model::BondOrder::Double);
        break;
      case '#':
        out.push_back(model::BondOrder::Triple);
        break;
      case ':':
        out.push_back(model::BondOrder::Aromatic);
        break;
      default:
        break;
    }
  }
  return out;
}

// Unlike the bond codes, one unknown character voids the whole text. "0+-" gives 0, 1, -1, while
// empty text is valid and means no charge changes.
std::optional<std::vector<int32_t>> charge_codes(std::string_view text) {
  std::vector<int32_t> out;
  for (const char c : text) {
    if (c == '+') {
      out.push_back(1);
    } else if (c == '-') {
      out.push_back(-1);
    } else if (c == '0') {
      out.push_back(0);
    } else {
      return std::nullopt;
    }
  }
  return out;
}

std::shared_ptr<const model::query::QueryGraph> parsed_or_none(std::string_view smarts) {
  auto graph = smarts::from_smarts(smarts);
  if (!graph) return nullptr;
  return std::make_shared<const model::query::QueryGraph>(std::move(*graph));
}

}  // namespace

std::expected<TautomerTransform, TautomerTransformError> parse_transform_smarts(std::string_view name,
                                                                                std::string_view smarts,
                                                                                std::string_view bonds,
                                                                                std::string_view charges) {
  std::vector<model::BondOrder> orders = bond_codes(bonds);
  auto charge_list = charge_codes(charges);
  if (!charge_list) return std::unexpected(TautomerTransformError::ChargeSymbolNotRecognised{});
  auto graph = smarts::from_smarts(smarts);
  if (!graph) {
    return std::unexpected(
        TautomerTransformError::CannotParseSmarts{std::string(smarts), std::move(graph).error()});
  }
  // The definition's name wins over a name found after the SMARTS.
  model::query::QueryGraph named = model::query::QueryGraph::with_name(std::move(*graph), name);
  // Neither list is checked against the size of the pattern, so readers must bounds-check their
  // index, as edited_bond_order and edit_of do.
  return TautomerTransform{search::matcher::compute_matching_order(std::move(named)), std::move(orders),
                           std::move(*charge_list)};
}

std::expected<std::vector<TautomerTransform>, TautomerTransformError> compile_transforms(
    std::span<const TautomerTransformRow> rows) {
  std::vector<TautomerTransform> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    auto transform = parse_transform_smarts(row.name, row.smarts, row.bonds, row.charges);
    if (!transform) return std::unexpected(std::move(transform).error());
    out.push_back(std::move(*transform));
  }
  return out;
}

TautomerScoreTerm score_term_from_smarts(std::string name, std::string smarts, int32_t score,
                                         std::vector<uint8_t> required_elements, std::string relaxed_smarts) {
  TautomerScoreTerm term;
  // Both patterns are parsed before the strings are moved into the term, since a moved-from string
  // no longer holds its text.
  term.pattern = parsed_or_none(smarts);
  if (!relaxed_smarts.empty()) term.relaxed_pattern = parsed_or_none(relaxed_smarts);
  term.name = std::move(name);
  term.smarts = std::move(smarts);
  term.required_elements = std::move(required_elements);
  term.relaxed_smarts = std::move(relaxed_smarts);
  term.score = score;
  return term;
}

}  // namespace brevantis::tautomers
