#pragma once

// Tautomer transforms and score terms are written as SMARTS. A transform
// definition is four texts: a name, a SMARTS pattern (which may carry an
// extension block and a trailing name), bond codes and charge codes.

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/codes.hpp"
#include "model/query/query_graph.hpp"
#include "tautomers/tautomer_errors.hpp"
#include "search/compiled_query.hpp"

namespace brevantis::tautomers {

struct TautomerTransformRow {
  std::string name;
  std::string smarts;
  std::string bonds;
  std::string charges;
};

struct TautomerTransform {
  // Carries the row's name as its "_Name" property.
  search::CompiledQuery query;
  // One per bond symbol of the bond text, in text order.
  std::vector<model::BondOrder> bond_orders;
  // One per character of the charge text: +1, -1 or 0.
  std::vector<int32_t> charges;
};

// Charge text first (a symbol other than "+", "-" or "0" fails before the
// SMARTS is looked at), then the SMARTS with the default parse options.
std::expected<TautomerTransform, TautomerTransformError> parse_transform_smarts(std::string_view name,
                                                                                std::string_view smarts,
                                                                                std::string_view bonds,
                                                                                std::string_view charges);

// The rows in order; the first failing row ends the work.
std::expected<std::vector<TautomerTransform>, TautomerTransformError> compile_transforms(
    std::span<const TautomerTransformRow> rows);

struct TautomerScoreTerm {
  // Absent when the text did not parse: such a pattern never contributes.
  std::shared_ptr<const model::query::QueryGraph> pattern;
  // Absent when `relaxed_smarts` is empty or did not parse.
  std::shared_ptr<const model::query::QueryGraph> relaxed_pattern;
  std::string name;
  std::string smarts;
  std::vector<uint8_t> required_elements;
  std::string relaxed_smarts;
  int32_t score = 0;
};

// Building a term never fails.
TautomerScoreTerm score_term_from_smarts(std::string name, std::string smarts, int32_t score,
                                         std::vector<uint8_t> required_elements = {},
                                         std::string relaxed_smarts = {});

}  // namespace brevantis::tautomers
