// The extension block written after SMARTS text: the query's rows are laid
// out as a concrete carrier so that the field writers of CXSMILES serve
// both; positions are those of the SMARTS writer's output orders.

#include <string>
#include <utility>
#include <variant>

#include "diagnostics/try.hpp"
#include "model/coordinate_errors.hpp"
#include "model/properties/property_read_errors.hpp"
#include "model/topology.hpp"
#include "rings/rings_sssr.hpp"
#include "smarts/cx_field_errors.hpp"
#include "smarts/cx_wedging.hpp"
#include "smarts/write.hpp"
#include "smiles/cx/fields.hpp"
#include "smiles/cx/output.hpp"
#include "stereo/atropisomer/atropisomer_detect.hpp"
#include "stereo/atropisomer/stereo_group_atoms.hpp"

namespace brevantis::smarts {

namespace {

using Error = SmartsWriteError;
using model::query::QueryGraph;

// One bit per field, so requests combine by OR: labels, coordinates and bond configuration
// together are 0x205.
constexpr uint32_t kAtomLabels = 0x1, kMolfileValues = 0x2, kCoords = 0x4, kRadicals = 0x8, kAtomProps = 0x10,
                   kLinkNodes = 0x20, kEnhancedStereo = 0x40, kSGroups = 0x80, kPolymer = 0x100,
                   kBondCfg = 0x200, kBondAtropisomer = 0x400, kCoordinateBonds = 0x800,
                   kHydrogenBonds = 0x1000, kZeroBonds = 0x2000;

using Selected = stereo::atropisomer::ConformerChoice::Selection;

// The first conformer of the kind the source listed first; without a source
// order, the only kind there is.
std::expected<Selected, Error> select_conformer(const QueryGraph& graph) {
  // Having no conformers is not an error, even if a source order is recorded, because this test
  // comes first.
  if (graph.conformers_2d.empty() && graph.conformers_3d.empty()) return Selected{};
  if (graph.source_conformer_order) {
    // A recorded but empty order fails, unlike an absent one, which falls through to the choice
    // below.
    if (graph.source_conformer_order->empty()) return std::unexpected(Error::CxMissingConformer{});
    // Only the first entry counts and there is no fallback to the other kind: an order starting
    // with 3D fails when the graph holds 2D conformers only.
    if (graph.source_conformer_order->front() == model::CoordinateDimension::TwoD) {
      if (graph.conformers_2d.empty()) return std::unexpected(Error::CxMissingConformer{});
      return Selected{&graph.conformers_2d.front()};
    }
    if (graph.conformers_3d.empty()) return std::unexpected(Error::CxMissingConformer{});
    return Selected{&graph.conformers_3d.front()};
  }
  // With both kinds present and no order, nothing says which came first, so this fails instead of
  // picking one.
  if (!graph.conformers_2d.empty() && !graph.conformers_3d.empty()) {
    return std::unexpected(Error::CxCoordinateSource{model::CoordinateError::MissingSourceConformerOrder{}});
  }
  if (!graph.conformers_2d.empty()) return Selected{&graph.conformers_2d.front()};
  return Selected{&graph.conformers_3d.front()};
}

// The block being written and what its field writers read.
struct CxBlock {
  // The block borrows the graph, the carrier and both orders, and `conformer` may point into the
  // graph, so these must outlive it.
  const QueryGraph& graph;
  // The query's carrier, on which the wedging step sets the axes' marks.
  model::TopologyBlock& topology;
  // Entry k is the graph index of the atom written at position k: with the order 2, 0, 1, graph
  // atom 2 is output atom 0. bond_order works the same way.
  std::span<const size_t> atom_order;
  std::span<const size_t> bond_order;
  uint32_t fields;
  // The conformer the coordinates were written from; the wedges are chosen
  // on it.
  Selected conformer{};
  // Filled by append_bond_configuration and read again for the stereo groups; it stays empty when
  // neither bond field was requested.
  smiles::cx::WedgeMap wedges{};
  std::string text = "|";

  // For a combined mask this is true when at least one of its bits is set.
  bool wants(uint32_t field) const { return (fields & field) != 0; }
  void append(std::string field) { smiles::cx::append_cx_field(std::move(field), text); }
};

// Must pass before a field is written, since append_atom_fields indexes graph.atoms with these
// values directly. It tests range alone: with four atoms, 3 passes and 4 fails. Repeated or
// left-out atoms are not reported.
std::expected<void, Error> check_output_orders(const QueryGraph& graph, std::span<const size_t> atom_order,
                                               std::span<const size_t> bond_order) {
  for (const size_t a : atom_order) {
    if (a >= graph.atoms.size())
      return std::unexpected(Error::CxSourceAtomOutOfRange{AtomId(a), graph.atoms.size()});
  }
  for (const size_t b : bond_order) {
    if (b >= graph.bonds.size())
      return std::unexpected(Error::CxSourceBondOutOfRange{BondId(b), graph.bonds.size()});
  }
  return {};
}


// The coordinate field comes first and unseparated.
std::expected<void, Error> append_coordinates(CxBlock& block) {
  // When coordinates are not requested, `conformer` keeps its default, so the later wedging step
  // does not see a conformer that the block leaves out.
  if (!block.wants(kCoords)) return {};
  // Stored in the block, not just used locally, because append_bond_configuration must choose
  // wedges on the same conformer.
  block.conformer = BV_TRY(select_conformer(block.graph));
  const Selected& selected = block.conformer;
  if (const auto* c2 = std::get_if<const model::Conformer2D*>(&selected)) {
    block.text +=
        "(" +
        BV_TRY_MAP(smiles::cx::write_coordinates((*c2)->coords, block.atom_order), coordinate_output_error) +
        ")";
  } else if (const auto* c3 = std::get_if<const model::Conformer3D*>(&selected)) {
    block.text +=
        "(" +
        BV_TRY_MAP(smiles::cx::write_coordinates((*c3)->coordinates, (*c3)->is_3d, block.atom_order),
                   coordinate_output_error) +
        ")";
  }
  return {};
}

// Writes labels, values, radicals and atom properties, in that order. Labels and values are first
// looked for on the query's atoms, so their writers run only if an output atom carries a matching
// property; the other two are governed by the field mask alone.
std::expected<void, Error> append_atom_fields(CxBlock& block) {
  const auto& topology = block.topology;
  const auto atom_order = block.atom_order;
  bool labels = false;
  bool values = false;
  // Only atoms in the output order are examined, so a property on an atom that was not written
  // does not produce a field.
  for (const size_t a : atom_order) {
    const auto& p = block.graph.atoms[a].properties.props;
    labels = labels || p.contains("atomLabel") || p.contains("_QueryAtomGenericLabel") ||
             p.contains("dummyLabel") || p.contains("_fromAttchpt");
    values = values || p.contains("molFileValue");
  }
  if (block.wants(kAtomLabels) && labels && !atom_order.empty()) {
    const auto label_error = [&](smiles::SmilesError e) {
      return atom_label_error(topology, atom_order, std::move(e));
    };
    const std::string text = BV_TRY_MAP(smiles::cx::write_atom_labels(topology, atom_order), label_error);
    // Tested before wrapping, because the two dollar signs would turn an empty text into a
    // non-empty field.
    if (!text.empty()) block.append("$" + text + "$");
  }
  if (block.wants(kMolfileValues) && values) {
    block.append("$_AV:" + BV_TRY_MAP(smiles::cx::write_atom_values(topology, atom_order), field_error) +
                 "$");
  }
  if (block.wants(kRadicals)) block.append(smiles::cx::write_radicals(topology, atom_order));
  if (block.wants(kAtomProps)) {
    block.append(BV_TRY_MAP(smiles::cx::write_atom_properties(topology, atom_order), atom_property_error));
  }
  return {};
}

// Wedges chosen on the written conformer, then the ring double bonds'
// configurations.
std::expected<void, Error> append_bond_configuration(CxBlock& block) {
  if (!block.wants(kBondCfg | kBondAtropisomer)) return {};
  // The full configuration wins when both bits are set: 0x600 gives false here, and 0x400 alone
  // gives true.
  const bool atropisomer_only = !block.wants(kBondCfg);
  const auto conformer = stereo::atropisomer::ConformerChoice::of(block.conformer);
  // This can set axis marks on the carrier as well as returning the map, so it has to precede the
  // writer below, which reads both.
  block.wedges =
      BV_TRY(wedge_query_carrier(block.topology, block.graph.source_ring_info.get(), conformer, atropisomer_only));
  const auto& topology = block.topology;
  block.append(BV_TRY_MAP(
      smiles::cx::write_bond_configuration(topology, block.atom_order, block.bond_order, conformer.has_rows(),
                                           atropisomer_only, block.wedges, conformer),
      [&](smiles::SmilesError e) {
        return wedge_field_error(topology, block.bond_order, block.wedges, conformer, std::move(e));
      }));
  // Ring double bonds belong to the full configuration only, so the axes-only request ends here
  // and skips ring perception.
  if (atropisomer_only) return {};
  // The rings are computed from the carrier at this point; the query's stored ring information is
  // used only for wedging.
  auto rings = rings::ring_info_with_sssr(topology.atom_count(), topology.bonds(), topology.bond_count(),
                                          topology.adjacency());
  if (!rings) return std::unexpected(Error::CxRingInfo{std::move(rings).error()});
  // Runs ahead of the writer because write_ring_double_bond_stereo is called without any error
  // handling of its own.
  BV_TRY(check_ring_bond_stereo(topology, block.atom_order, block.bond_order, *rings));
  block.append(
      smiles::cx::write_ring_double_bond_stereo(topology, block.atom_order, block.bond_order, *rings));
  return {};
}

// The lists of dative, hydrogen and zero-order bonds.
std::expected<void, Error> append_bond_lists(CxBlock& block) {
  const auto bonds = block.topology.bonds();
  // The dative and hydrogen lists share one writer, told apart by the bond order and the letter.
  // The zero-order list has its own, which needs no atom order.
  if (block.wants(kCoordinateBonds)) {
    block.append(BV_TRY_MAP(smiles::cx::write_bond_order_list(bonds, block.atom_order, block.bond_order,
                                                              model::BondOrder::Dative, 'C'),
                            bond_list_error));
  }
  if (block.wants(kHydrogenBonds)) {
    block.append(BV_TRY_MAP(smiles::cx::write_bond_order_list(bonds, block.atom_order, block.bond_order,
                                                              model::BondOrder::Hydrogen, 'H'),
                            bond_list_error));
  }
  if (block.wants(kZeroBonds)) {
    block.append(BV_TRY_MAP(smiles::cx::write_zero_bond_list(bonds, block.bond_order), bond_list_error));
  }
  return {};
}

// Has to run after append_bond_configuration: the stereo groups' atoms are worked out from the
// wedge map stored there and from the carrier it may have marked.
std::expected<void, Error> append_link_nodes_and_stereo_groups(CxBlock& block) {
  if (block.wants(kLinkNodes)) {
    block.append(BV_TRY_MAP(smiles::cx::write_link_nodes(block.topology, block.graph.props, block.atom_order),
                            field_error));
  }
  if (block.wants(kEnhancedStereo)) {
    const auto& groups = block.topology.stereo_groups();
    // The covered atoms are resolved before any text is made, so a failure here is reported as a
    // stereo-group error.
    auto covered = stereo::atropisomer::stereo_group_atom_ids(block.topology, groups, &block.wedges);
    if (!covered) return std::unexpected(Error::CxStereoGroup{std::move(covered).error()});
    block.append(smiles::cx::write_stereo_groups_covering(block.topology, block.atom_order, *covered));
  }
  return {};
}

// Data groups, polymer groups and the hierarchy joining them.
std::expected<void, Error> append_substance_groups(CxBlock& block) {
  const auto& topology = block.topology;
  // True only when a group field is requested and the carrier has groups; it guards both the
  // property check and the hierarchy, so a query without groups skips them.
  const bool groups = block.wants(kSGroups | kPolymer) && !topology.substance_groups().empty();
  if (groups) BV_TRY(check_output_index(block.graph.props));
  const auto group_error = [&](smiles::SmilesError e) {
    return substance_group_error(topology, block.bond_order, std::move(e));
  };
  if (block.wants(kSGroups)) {
    block.append(BV_TRY_MAP(smiles::cx::write_data_sgroups(topology, block.atom_order), group_error));
  }
  if (block.wants(kPolymer)) {
    // The crossing properties are checked before the polymer writer runs, so their errors take
    // precedence over the writer's.
    BV_TRY(check_polymer_crossing_properties(topology));
    block.append(BV_TRY_MAP(smiles::cx::write_polymer_sgroups(topology, block.atom_order, block.bond_order),
                            group_error));
  }
  // Written after the groups it joins. The two flags tell the writer which kinds were requested,
  // as either may be missing from the block.
  if (groups) {
    block.append(
        BV_TRY_MAP(smiles::cx::write_sgroup_hierarchy(topology, block.wants(kSGroups), block.wants(kPolymer)),
                   group_error));
  }
  return {};
}

}  // namespace

// Builds the block on a local carrier, so axis marks set during wedging do not reach the caller's
// graph. The order of the steps matters: coordinates fix the conformer, bond configuration uses it
// to choose wedges, and the stereo groups read those wedges. The first failure is returned without
// partial text.
std::expected<std::string, SmartsWriteError> append_cx_smarts_extensions(const QueryGraph& graph,
                                                                         std::span<const size_t> atom_order,
                                                                         std::span<const size_t> bond_order,
                                                                         uint32_t fields) {
  BV_TRY(check_output_orders(graph, atom_order, bond_order));
  model::TopologyBlock topology = BV_TRY(query_carrier(graph, true));
  CxBlock block{graph, topology, atom_order, bond_order, fields};
  BV_TRY(append_coordinates(block));
  BV_TRY(append_atom_fields(block));
  BV_TRY(append_bond_configuration(block));
  BV_TRY(append_bond_lists(block));
  BV_TRY(append_link_nodes_and_stereo_groups(block));
  BV_TRY(append_substance_groups(block));
  // Only the opening bar is present, so no field was written and the result is empty rather than a
  // lone bar.
  if (block.text.size() == 1) return std::string();
  return block.text + "|";
}

// Writes the SMARTS text first, because the block's positions follow the atom and bond output
// orders that this produces. The caller's parameters are copied, not changed.
std::expected<std::string, SmartsWriteError> write_query_cx_smarts(const QueryGraph& graph,
                                                                   const SmartsWriteParams& params) {
  SmartsWriteParams without_dative = params;
  // The block names dative bonds itself, so the text writes them as single.
  without_dative.include_dative_bonds = false;
  const SmartsWriteOutput written = BV_TRY(write_query_smarts(graph, without_dative));
  // Without text there are no positions for a block to refer to.
  if (written.text.empty()) return std::string();
  const std::string block = BV_TRY(
      append_cx_smarts_extensions(graph, written.atom_output_order, written.bond_output_order, kAllCxFields));
  // The separating space is added only when a block follows, so text without fields has no
  // trailing blank.
  if (block.empty()) return written.text;
  return written.text + " " + block;
}

// Works on a clone whose rows are moved into the graph, leaving the caller's topology intact. Null
// coordinates are allowed and give a graph without conformers.
std::expected<QueryGraph, SmartsWriteError> molecule_to_query_graph(
    const model::TopologyBlock& topology, const model::CoordinateBlock* coordinates,
    const model::properties::MoleculeProperties& properties) {
  auto rows = topology.clone().into_parts();
  std::vector<model::Conformer2D> c2;
  std::vector<model::Conformer3D> c3;
  // Left unset when there are no coordinates; select_conformer treats that differently from a list
  // that is present but empty.
  std::optional<std::vector<model::CoordinateDimension>> order;
  if (coordinates != nullptr) {
    c2 = coordinates->conformers_2d;
    c3 = coordinates->conformers_3d;
    order = coordinates->source_conformer_order;
  }
  auto graph = QueryGraph::from_molecule_parts(
      std::move(rows.atoms), std::move(rows.bonds), properties.props, std::move(c2), std::move(c3),
      std::move(order), std::move(rows.stereo_groups), {}, std::move(rows.substance_groups));
  if (!graph) return std::unexpected(Error::CxComposition{std::move(graph).error()});
  return std::move(*graph);
}

// Converts the molecule to a query graph and writes that, with or without the extension block.
std::expected<std::string, SmartsWriteError> molecule_to_smarts(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const model::properties::MoleculeProperties& properties, const SmartsWriteParams& params, bool with_cx) {
  // Comes before the root check, so an empty molecule gives empty text whatever root is requested.
  if (topology.atom_count() == 0) return std::string();
  // With five atoms, roots 0 to 4 are accepted and 5 is refused.
  if (params.rooted_at_atom && *params.rooted_at_atom >= topology.atom_count()) {
    return std::unexpected(Error::RootedAtomOutOfRange{*params.rooted_at_atom});
  }
  // An atom-map failure is restated as an integer property failure naming molAtomMapNumber, with
  // the same atom and cause; other errors pass through unchanged.
  const auto map_error = [](Error e) {
    if (const auto* map = e.get<Error::AtomMapInt>()) {
      return Error(Error::CxAtomPropertyInt{map->atom, "molAtomMapNumber", *map->source});
    }
    return e;
  };
  // Plain SMARTS has no place for coordinates, so they are not copied. This path also respects the
  // caller's include_dative_bonds, which the CX path turns off.
  if (!with_cx) {
    const QueryGraph graph = BV_TRY(molecule_to_query_graph(topology, nullptr, properties));
    return BV_TRY_MAP(write_query_smarts(graph, params), map_error).text;
  }
  const QueryGraph graph = BV_TRY(molecule_to_query_graph(topology, &coordinates, properties));
  return BV_TRY_MAP(write_query_cx_smarts(graph, params), map_error);
}

}  // namespace brevantis::smarts
