#pragma once

// A reaction is written with one extension block over all its templates:
// the templates are composed into one query with running atom and bond
// offsets (reactants, agents, products), and the block of that query is
// written with the concatenated output orders.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "model/query/query_graph.hpp"
#include "smarts/smarts_errors.hpp"
#include "smarts/write.hpp"

namespace brevantis::smarts {

// The writer's output for one template. Entry k of an order is the index of
// the template atom (bond) written k-th.
struct TemplateSmartsOutput {
  std::string smarts;
  std::vector<size_t> atom_output_order;
  std::vector<size_t> bond_output_order;
  bool order_recorded = false;
};

// The template's SMARTS with the output orders recorded.
std::expected<TemplateSmartsOutput, SmartsWriteError> write_template_smarts(
    const model::query::QueryGraph& graph, const SmartsWriteParams& params);

struct CxTemplate {
  const model::query::QueryGraph* graph = nullptr;
  const TemplateSmartsOutput* output = nullptr;
};

struct ReactionCxComposition {
  model::query::QueryGraph graph;
  std::string cx_text;  // empty when there is nothing to write
  std::vector<size_t> atom_output_order;
  std::vector<size_t> bond_output_order;
};

// `templates` in text order; `fields` selects the block's fields. Writes a
// warning line for a template with link nodes (never written) and for one
// whose substance groups have parents (their references stay local).
std::expected<ReactionCxComposition, SmartsWriteError> compose_reaction_cx(
    std::span<const CxTemplate> templates, uint32_t fields);

}  // namespace brevantis::smarts
