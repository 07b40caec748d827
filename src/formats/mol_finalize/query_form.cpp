/*
 * Turns a parsed MOL block into a query graph and copies plain topology and coordinates back out
 * of such a graph. A read parses the text, builds the graph from the block's moved parts, then
 * sets a predicate on each atom row. Ring membership is worked out on the finished graph before
 * the rows are visited, and the total-valence and data-group passes run after them. The two
 * functions that go back to plain form take the graph by const reference and leave it unchanged.
 */
#include "formats/mol_finalize/query_form.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "diagnostics/try.hpp"
#include "formats/mol_finalize/atom_query_properties.hpp"
#include "formats/mol_read/fields.hpp"
#include "formats/mol_read/mol_block.hpp"
#include "formats/mol_read/query_lines.hpp"
#include "model/properties/property_errors.hpp"
#include "search/compiled_query.hpp"

namespace brevantis::formats::mol_finalize {

using namespace mol_read;
namespace {

using model::query::AtomPredicate;
using model::query::AtomQuery;
using model::query::PredicateOrigin;
using model::query::QueryGraph;

// The substitution count a V3000 atom left as text: -1 none, -2 as drawn,
// up to 5 exactly that many, 6 and more at most that many.
std::expected<std::optional<AtomQuery>, MolReadError> substitution_term(const model::query::QueryAtom& row,
                                                                        int32_t degree) {
  const model::properties::PropertyValue* value = row.properties.props.get("molSubstCount");
  if (value == nullptr) return std::nullopt;
  auto text = value->as_string();
  if (!text) return std::nullopt;
  const std::optional<int32_t> v = optional_int_field((*text)->view());
  // Text that is not an integer is treated like 0: no term is added and the atom's query stays as
  // it was.
  if (!v || *v == 0) return std::nullopt;
  // The degree passed in is the atom's neighbour count in the graph, so an atom drawn with three
  // neighbours must have exactly three.
  if (*v == -2) return AtomQuery::leaf(AtomPredicate::ExplicitDegree{degree});
  if (*v == -1) return AtomQuery::leaf(AtomPredicate::ExplicitDegree{0});
  if (*v <= 5) return AtomQuery::leaf(AtomPredicate::ExplicitDegree{*v});
  // A limit of finalization, which reports it as its own failure.
  if (*v > 255)
    return std::unexpected(
        MolReadError::MolPost{MolPostError::Representation{"molSubstCount range target outside u8"}});
  // The check above keeps the value within 255, so the narrowing cast loses nothing; 6 becomes "at
  // most 6".
  return AtomQuery::leaf(AtomPredicate::ExplicitDegreeLessEqual{static_cast<uint8_t>(*v)});
}

// Walks the predicate tree in place and replaces only ring-bond counts that still hold the
// placeholder; a count given as a number is kept.
void complete_as_drawn(AtomQuery& query, int32_t ring_bonds) {
  if (AtomPredicate* l = query.mutable_leaf()) {
    if (auto* count = std::get_if<AtomPredicate::RingBondCount>(&l->leaf);
        count && count->value == kAsDrawnPlaceholder)
      count->value = ring_bonds;
    return;
  }
  for (AtomQuery& kid : query.mutable_children()) complete_as_drawn(kid, ring_bonds);
}

}  // namespace

std::expected<QueryGraph, MolReadError> query_graph_from_block(ParsedMolBlock block) {
  model::TopologyBlock::Parts parts = std::move(block.topology).into_parts();
  // Sized before the atoms are moved into the graph below. A slot left empty marks an atom without
  // a query of its own, which includes atoms past the end of a shorter query list.
  std::vector<std::optional<AtomQuery>> queries(parts.atoms.size());
  if (block.atom_queries) {
    for (size_t i = 0; i < std::min(queries.size(), block.atom_queries->size()); ++i)
      queries[i] = std::move((*block.atom_queries)[i]);
  }
  model::properties::MoleculeProperties& properties = block.properties;
  const bool as_drawn = properties.props.contains(kNeedsQueryScanKey);
  auto graph = QueryGraph::from_molecule_parts(
      std::move(parts.atoms), std::move(parts.bonds), properties.props,
      std::move(block.coordinates.conformers_2d), std::move(block.coordinates.conformers_3d),
      std::move(block.coordinates.source_conformer_order), std::move(parts.stereo_groups), {},
      std::move(parts.substance_groups));
  if (!graph) return std::unexpected(MolReadError::QueryGraph{std::move(graph).error()});
  if (properties.name) *graph = QueryGraph::with_name(std::move(*graph), properties.name->view());

  // Indexed by bond, and filled only when the block asks for an as-drawn count; the loop reads it
  // under the same flag.
  std::vector<bool> ring_bonds;
  if (as_drawn) ring_bonds = search::query_behavior::drawn_ring_bonds(*graph);
  // Row i takes query slot i, so the graph must keep the atoms in the block's order.
  for (size_t i = 0; i < graph->atoms.size(); ++i) {
    model::query::QueryAtom& row = graph->atoms[i];
    if (queries[i]) {
      row.predicate = std::move(*queries[i]);
      row.predicate_origin = PredicateOrigin::Explicit;
      const auto& neighbours = graph->adjacency[i];
      if (auto term = BV_TRY(substitution_term(row, static_cast<int32_t>(neighbours.size()))))
        row.predicate = and_atom_predicate(std::move(row.predicate), std::move(*term));
      // Runs after the substitution term is joined on, so the walk covers the whole predicate.
      // With two ring bonds and one chain bond, the placeholder becomes 2, while an as-drawn
      // substitution count gives 3.
      if (as_drawn) {
        const auto count = std::count_if(neighbours.begin(), neighbours.end(),
                                         [&](const auto& nb) { return ring_bonds[nb.bond]; });
        complete_as_drawn(row.predicate, static_cast<int32_t>(count));
      }
    } else {
      const model::AtomProperties& p = row.properties;
      row.predicate = query_from_atom(row.identity.atomic_number(), p.rare().isotope, p.formal_charge,
                                      p.radical_electrons);
      row.predicate_origin = PredicateOrigin::CarrierDerived;
    }
  }
  const auto post = [](MolPostError e) { return MolReadError{MolReadError::MolPost{std::move(e)}}; };
  BV_TRY_MAP(apply_total_valences(*graph), post);
  BV_TRY_MAP(apply_smarts_data_groups(*graph), post);
  // The graph sits inside an expected with another error type, so it is moved out explicitly
  // rather than copied.
  return std::move(*graph);
}

std::expected<QueryGraph, MolReadError> read_mol_query(std::string_view text, bool strict) {
  bool saw_bond_direction = false;
  MolLineCursor cursor;
  ParsedMolBlock block = BV_TRY(parse_mol_block(text, strict, saw_bond_direction, cursor));
  return query_graph_from_block(std::move(block));
}

std::expected<model::TopologyBlock, MolPostError> carrier_topology(const model::query::QueryGraph& graph) {
  std::vector<model::Atom> atoms = model::TopologyBlock::atom_rows(graph.atoms.size());
  for (const model::query::QueryAtom& row : graph.atoms) {
    // The first row that cannot become a plain atom ends the conversion with its error; no partial
    // topology is returned.
    auto atom = row.to_carrier_atom();
    if (!atom) return std::unexpected(MolPostError::QueryAtomConversion{std::move(atom).error()});
    atoms.push_back(std::move(*atom));
  }
  std::vector<model::Bond> bonds = model::TopologyBlock::bond_rows(graph.bonds.size());
  // Only the drawn bond is copied; anything else the query row holds stays in the graph.
  for (const model::query::QueryBond& row : graph.bonds) bonds.push_back(row.bond);
  auto topology = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), graph.substance_groups,
                                                   graph.stereo_groups);
  if (!topology)
    return std::unexpected(
        MolPostError::Processing{MolProcessingError::Topology{std::move(topology).error()}});
  return std::move(*topology);
}

model::CoordinateBlock query_coordinates(const model::query::QueryGraph& graph) {
  model::CoordinateBlock coordinates;
  coordinates.conformers_2d = graph.conformers_2d;
  coordinates.conformers_3d = graph.conformers_3d;
  coordinates.source_conformer_order = graph.source_conformer_order;
  // One 3D conformer is enough to report 3D, even beside 2D ones; a graph with no conformers
  // reports 2D.
  coordinates.source_coordinate_dim =
      graph.conformers_3d.empty() ? model::CoordinateDimension::TwoD : model::CoordinateDimension::ThreeD;
  return coordinates;
}

}  // namespace brevantis::formats::mol_finalize
