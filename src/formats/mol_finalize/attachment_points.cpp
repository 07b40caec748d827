/*
 * Reads the attachment marks and has the hydrogens module add the dummy atoms, along one of three
 * ways. A query record is expanded with its rows; a block with at least one valid point is first
 * turned into a query and then takes the same way; a block with unsupported values alone is
 * expanded as a plain block. A block without marks comes back unchanged.
 */
#include "formats/mol_finalize/attachment_points.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "diagnostics/try.hpp"
#include "formats/mol_finalize/query_form.hpp"
#include "hydrogens/hydrogens_attach.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_numeric.hpp"

namespace brevantis::formats::mol_finalize {

using namespace mol_read;
namespace {

constexpr std::string_view kAttachPointKey = "molAttachPoint";

// Decides whether a block has to become a query; an atom without a mark, or with a value such as
// 3, does not call for that.
bool names_a_point(const std::optional<int32_t>& v) { return v && (*v == 1 || *v == 2 || *v == -1); }

void report_invalid(const std::vector<std::pair<AtomId, int32_t>>& invalid) {
  for (const auto& [atom, value] : invalid) {
    fmt::print(stderr,
               "Invalid value for molAttachPoint: {} on atom {}. Not expanding this atttachment point.\n",
               value, atom.value);
  }
}

MolPostError expansion_error(hydrogens::AttachmentExpansionError e) {
  return MolPostError::AttachmentExpansion{std::move(e)};
}

MolPostError query_graph_error(model::query::QueryGraphError e) {
  return MolPostError::Processing{MolProcessingError::QueryGraph{std::move(e)}};
}

// The query form of a block without queries: every atom and bond keeps the
// query of what it is.
std::expected<void, MolPostError> to_query_form(ParsedSdfRecord& record) {
  ParsedMolBlock rest;
  // Cloned before the block is moved into the graph, because the record's properties have to
  // survive the conversion.
  rest.properties = record.block.properties.clone();
  auto graph = query_graph_from_block(std::move(record.block));
  // Errors that have a counterpart among the post-processing errors are unwrapped to it; others
  // keep just their message text.
  if (!graph) {
    const MolReadError& e = graph.error();
    if (const auto* post = e.get<MolReadError::MolPost>()) return std::unexpected(*post->_0);
    if (const auto* query = e.get<MolReadError::QueryGraph>())
      return std::unexpected(query_graph_error(*query->_0));
    return std::unexpected(MolPostError::Representation{e.message()});
  }
  record.block = std::move(rest);
  record.query_graph = std::move(*graph);
  return {};
}

std::expected<ParsedSdfRecord, MolPostError> expand_query_record(ParsedSdfRecord record) {
  // The record must hold a query graph here; both ways in expand_attachment_points ensure it. The
  // reference stays in use until the record's graph is replaced at the end.
  model::query::QueryGraph& graph = *record.query_graph;
  model::TopologyBlock topology = BV_TRY(carrier_topology(graph));
  // Collected before the topology is moved into the expansion, one entry per atom in the same
  // order.
  const std::vector<std::optional<int32_t>> values = BV_TRY(collect_attachment_values(topology.atoms()));
  // The expansion carries predicates along by position, so the query rows must match the topology
  // row by row before it starts.
  auto aligned = model::query::QueryGraph::check_state_alignment(graph.atoms, graph.bonds, topology);
  if (!aligned)
    return std::unexpected(
        expansion_error(hydrogens::AttachmentExpansionError::Query{std::move(aligned).error()}));
  model::CoordinateBlock coordinates = query_coordinates(graph);
  auto out =
      hydrogens::expand_attachment_points(std::move(topology), std::move(coordinates), *aligned, values);
  if (!out) return std::unexpected(expansion_error(std::move(out).error()));
  report_invalid(out->unsupported_values);
  if (!out->query) {
    return std::unexpected(MolPostError::Representation{"attachment query rows missing after expansion"});
  }
  // The graph is built anew from the expanded atoms and bonds, with the properties of the source
  // graph; the predicates are laid over it afterwards.
  model::TopologyBlock::Parts parts = std::move(out->topology).into_parts();
  auto expanded = model::query::QueryGraph::from_molecule_parts(
      std::move(parts.atoms), std::move(parts.bonds), graph.props, std::move(out->coordinates.conformers_2d),
      std::move(out->coordinates.conformers_3d), std::move(out->coordinates.source_conformer_order),
      std::move(parts.stereo_groups), {}, std::move(parts.substance_groups));
  if (!expanded) return std::unexpected(query_graph_error(std::move(expanded).error()));
  // The rows came through the expansion with their own predicates; the new
  // dummies match any atom.
  for (size_t i = 0; i < std::min(expanded->atoms.size(), out->query->atoms.size()); ++i) {
    expanded->atoms[i].predicate = std::move(out->query->atoms[i].predicate);
    expanded->atoms[i].predicate_origin = out->query->atoms[i].predicate_origin;
  }
  // The shorter length bounds the loop, so neither list is read past its end; a bond beyond it
  // keeps the predicate the new graph gave it.
  for (size_t i = 0; i < std::min(expanded->bonds.size(), out->query->bonds.size()); ++i) {
    expanded->bonds[i].predicate = std::move(out->query->bonds[i].predicate);
    expanded->bonds[i].predicate_origin = out->query->bonds[i].predicate_origin;
  }
  record.query_graph = std::move(*expanded);
  return record;
}

}  // namespace

std::expected<std::vector<std::optional<int32_t>>, MolPostError> collect_attachment_values(
    std::span<const model::Atom> atoms) {
  std::vector<std::optional<int32_t>> values;
  values.reserve(atoms.size());
  for (size_t i = 0; i < atoms.size(); ++i) {
    const model::properties::PropertyValue* value = atoms[i].properties.props.get(kAttachPointKey);
    if (value == nullptr) {
      // The empty entry holds the atom's place, so that index i in the result stays atom i.
      values.emplace_back();
      continue;
    }
    auto v = model::properties::property_numeric::as_i32(*value);
    if (v) {
      values.emplace_back(*v);
      continue;
    }
    if (const auto* overflow = v.error().get<model::properties::IntegerPropertyError::UnsignedOverflow>()) {
      return std::unexpected(
          MolPostError::UnsignedPropertyOverflow{AtomId(i), std::string(kAttachPointKey), overflow->value});
    }
    // The error shows the offending value: a string as it stands, something else as its kind in
    // angle brackets. The first such atom ends the collection.
    auto text = value->as_string();
    std::string shown =
        text ? std::string((*text)->view()) : fmt::format("<{}>", model::enum_name(value->kind()));
    return std::unexpected(MolPostError::AttachmentValue{AtomId(i), model::properties::PropertyText(shown)});
  }
  return values;
}

std::expected<ParsedSdfRecord, MolPostError> expand_attachment_points(ParsedSdfRecord record) {
  if (record.query_graph) return expand_query_record(std::move(record));
  const std::vector<std::optional<int32_t>> values =
      BV_TRY(collect_attachment_values(record.block.topology.atoms()));
  // One valid point is enough to convert the whole record. With marks 1 and 3, the record becomes
  // a query, 1 is expanded and 3 is reported from there; the marks are collected again from the
  // query's own topology.
  if (std::any_of(values.begin(), values.end(), names_a_point)) {
    BV_TRY(to_query_form(record));
    return expand_query_record(std::move(record));
  }
  // Past this line the marks present are all unsupported. They still go through the expansion,
  // because the list to report comes from its result.
  if (std::none_of(values.begin(), values.end(), [](const auto& v) { return v.has_value(); })) return record;
  auto out = hydrogens::expand_attachment_points(std::move(record.block.topology),
                                                 std::move(record.block.coordinates), std::nullopt, values);
  if (!out) return std::unexpected(expansion_error(std::move(out).error()));
  report_invalid(out->unsupported_values);
  // Topology and coordinates were moved into the expansion, so both have to be put back.
  record.block.topology = std::move(out->topology);
  record.block.coordinates = std::move(out->coordinates);
  return record;
}

}  // namespace brevantis::formats::mol_finalize
