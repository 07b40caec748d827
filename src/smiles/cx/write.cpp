/*
 * Writes the SMILES text first and then builds the extension block from the atom and bond orders
 * that text was written in, because the fields refer to atoms and bonds by their written places.
 * The block works on a cloned topology, on which bond marks are reset, stereo is optionally
 * assigned and cleaned, and wedges are chosen, in that order, before the fields that depend on
 * them are written. The whole-molecule and fragment writers share this block builder and differ in
 * whether missing stereo is perceived and in which chiral centres are flagged as unstated.
 */
#include "smiles/cx/write.hpp"

#include <span>
#include <variant>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_numeric.hpp"
#include "model/topology_field_rows.hpp"
#include "rings/rings_sssr.hpp"
#include "smiles/cx/fields.hpp"
#include "smiles/cx/output.hpp"
#include "smiles/write/fragment_writer.hpp"
#include "smiles/write/stereo_preparation.hpp"
#include "smiles/write/writer.hpp"
#include "stereo/atropisomer/atropisomer_detect.hpp"
#include "stereo/structure_tags/structure_tags.hpp"
#include "stereo/wedges/wedge_select.hpp"

namespace brevantis::smiles {

namespace {

using cx::append_cx_field;
using cx::write_atom_labels;
using cx::write_atom_properties;
using cx::write_atom_values;
using cx::write_bond_configuration;
using cx::write_bond_order_list;
using cx::write_coordinates;
using cx::write_data_sgroups;
using cx::write_link_nodes;
using cx::write_polymer_sgroups;
using cx::write_radicals;
using cx::write_ring_double_bond_stereo;
using cx::write_sgroup_hierarchy;
using cx::write_stereo_groups;
using cx::write_zero_bond_list;
using stereo::atropisomer::WedgeMap;

// One bit per field, tested against params.fields.bits, so the values have to agree with the bits
// callers set there.
constexpr uint32_t kAtomLabels = 0x1, kMolfileValues = 0x2, kCoords = 0x4, kRadicals = 0x8, kAtomProps = 0x10,
                   kLinkNodes = 0x20, kEnhancedStereo = 0x40, kSGroups = 0x80, kPolymer = 0x100,
                   kBondCfg = 0x200, kBondAtropisomer = 0x400, kCoordinateBonds = 0x800,
                   kHydrogenBonds = 0x1000, kZeroBonds = 0x2000;


using Selected = stereo::atropisomer::ConformerChoice::Selection;

// The result holds a pointer into the block, so the block must outlive it. Auto accepts a lone
// conformer of either kind, gives the empty selection when there is none, and refuses to guess
// otherwise: one 2D and one 3D conformer count as two and are ambiguous. An explicit id is looked
// up only among conformers of its own kind, and a miss is an error, not an empty selection.
std::expected<Selected, SmilesError> select_conformer(const model::CoordinateBlock& block,
                                                      const CxCoordinateSelection& selection) {
  switch (selection.kind) {
    case CxCoordinateSelection::Kind::Auto: {
      const size_t count = block.conformers_2d.size() + block.conformers_3d.size();
      if (count == 0) return Selected{};
      if (count > 1) {
        return std::unexpected(SmilesError::AmbiguousCoordinateSelection{block.conformers_2d.size(),
                                                                         block.conformers_3d.size()});
      }
      if (!block.conformers_2d.empty()) return Selected{&block.conformers_2d.front()};
      return Selected{&block.conformers_3d.front()};
    }
    case CxCoordinateSelection::Kind::TwoD:
      for (const auto& c : block.conformers_2d) {
        if (c.id == selection.id) return Selected{&c};
      }
      break;
    case CxCoordinateSelection::Kind::ThreeD:
      for (const auto& c : block.conformers_3d) {
        if (c.id == selection.id) return Selected{&c};
      }
      break;
  }
  return std::unexpected(SmilesError::MissingCoordinateSelection{coordinate_selection_text(selection)});
}

// Drawn marks are written from "_MolFileBondCfg" alone: a wavy mark keeps
// its direction, and a wedge or hash read from a drawing keeps its own until
// wedges are chosen for chiral centres, which then decides them; every other
// direction the molecule carried is dropped.
std::expected<model::TopologyBlock, SmilesError> reset_bond_configuration(model::TopologyBlock topology) {
  model::TopologyFieldRows rows(std::move(topology));
  for (auto& b : rows.bonds()) {
    // Bonds of other orders keep both their direction and their property.
    if (b.order != model::BondOrder::Single && b.order != model::BondOrder::Aromatic) continue;
    std::optional<uint32_t> cfg;
    if (const auto* v = b.properties.get("_MolFileBondCfg")) {
      auto n = model::properties::property_numeric::as_u32(*v);
      if (!n) return std::unexpected(SmilesError::WriterNumeric{std::move(n).error()});
      cfg = *n;
    }
    // An absent cfg compares unequal to each number, so a bond without the property falls through
    // to the last branch and loses its direction.
    if (cfg == 2u) {
      b.direction = model::BondDirection::Unknown;
    } else if (cfg == 1u || cfg == 3u) {
      b.direction = *cfg == 1 ? model::BondDirection::BeginWedge : model::BondDirection::BeginDash;
    } else {
      b.direction = model::BondDirection::None;
      // A present value other than 1, 2 or 3, such as 0, describes no mark, so the property is
      // removed along with the direction.
      if (cfg) {
        auto removed = b.properties.remove("_MolFileBondCfg");
        if (!removed)
          return std::unexpected(
              SmilesError::BondProperty{model::properties::to_bond_property_error(removed.error())});
      }
    }
  }
  // Closing the rows turns them back into a topology block and can fail, which is reported as a
  // model error.
  auto closed = std::move(rows).close();
  if (!closed) return std::unexpected(SmilesError::Model{closed.error().message()});
  return std::move(*closed);
}

// The wedges chosen for chiral centres and atropisomer axes on the drawing;
// the atropisomer marks are set on `topology`. Without a drawing there is
// nothing to choose from and the molecule's own marks stand.
std::expected<WedgeMap, SmilesError> select_wedges(model::TopologyBlock& topology, const Selected& selected) {
  if (std::holds_alternative<std::monostate>(selected)) return WedgeMap{};
  auto chosen =
      stereo::wedges::wedge_bonds(topology, stereo::atropisomer::ConformerChoice::of(selected), std::nullopt);
  if (!chosen) return std::unexpected(SmilesError::WriterStereo{chosen.error().message()});
  return std::move(chosen->first.wedges);
}

// Carries the chosen conformer over to the type that stereo assignment takes; an empty selection
// becomes nullopt.
std::optional<stereo::ConformerRef> conformer_ref(const Selected& selected) {
  if (const auto* c2 = std::get_if<const model::Conformer2D*>(&selected)) return *c2;
  if (const auto* c3 = std::get_if<const model::Conformer3D*>(&selected)) return *c3;
  return std::nullopt;
}

// Whether the block perceives the stereo of a molecule no perception has
// seen before its fields speak of it: the whole-molecule block does, the
// fragment block reads the molecule as it stands.
enum class UnperceivedStereo : bool { AsItStands, Assign };

// The extension block of the atoms and bonds written in the orders given,
// or nothing when no field has anything to say.
std::expected<std::string, SmilesError> cx_block(const DetachedMoleculeView& view,
                                                 const model::CoordinateBlock& coordinates,
                                                 const CxSmilesWriteParams& params,
                                                 std::span<const size_t> atoms, std::span<const size_t> bonds,
                                                 UnperceivedStereo unperceived,
                                                 std::span<const uint8_t> unstated = {}) {
  // The clone keeps the caller's molecule unchanged, since the steps below rewrite directions,
  // stereo and groups in place.
  model::TopologyBlock topology = BV_TRY(reset_bond_configuration(view.topology.clone()));
  uint32_t mask = params.fields.bits;
  // Without isomeric output the block must not state stereo that the SMILES text leaves out.
  if (!params.smiles.isomeric_smiles) mask &= ~(kEnhancedStereo | kBondCfg);
  Selected selected;
  // A conformer is chosen only when coordinates are to be written. Otherwise the selection stays
  // empty, an ambiguous set of conformers raises no error, and select_wedges below returns no
  // wedges.
  if (mask & kCoords) selected = BV_TRY(select_conformer(coordinates, params.coordinate_selection));
  if (params.smiles.clean_stereo) {
    // Perception runs only when the molecule's properties do not record that it was done, so
    // stereo already perceived is not overwritten. It comes before the group cleaning, which then
    // sees the assigned centres.
    if (unperceived == UnperceivedStereo::Assign &&
        BV_TRY(writer::stereochem_done_state(view.properties)) == writer::StereochemDoneState::Absent)
      BV_TRY(writer::assign_unperceived_stereo(topology, conformer_ref(selected)));
    auto cleaned = stereo::structure_tags::clean_stereo_groups(topology);
    if (!cleaned) return std::unexpected(SmilesError::StereoGroup{cleaned.error()});
  }

  // The opening bar is also the test for an empty block: if the length is still 1 at the end, no
  // field was added.
  std::string block = "|";
  const bool has_coordinates = !std::holds_alternative<std::monostate>(selected);
  // Coordinates are the first field, so they go straight after the bar with no separator to
  // consider.
  if (const auto* c2 = std::get_if<const model::Conformer2D*>(&selected)) {
    block += "(" + BV_TRY(write_coordinates((*c2)->coords, atoms)) + ")";
  } else if (const auto* c3 = std::get_if<const model::Conformer3D*>(&selected)) {
    block += "(" + BV_TRY(write_coordinates((*c3)->coordinates, (*c3)->is_3d, atoms)) + ")";
  }
  if (mask & kAtomLabels) {
    // Looks for the properties atom_label draws on, so molecules without them skip building the
    // list.
    bool any = false;
    for (const size_t a : atoms) {
      const auto& p = topology.atoms()[a].properties.props;
      any = any || p.contains("atomLabel") || p.contains("_QueryAtomGenericLabel") ||
            p.contains("dummyLabel") || p.contains("_fromAttchpt");
    }
    if (any) {
      const std::string labels = BV_TRY(write_atom_labels(topology, atoms));
      // Tested before the dollar signs go on, since these would turn an empty list into a field
      // that looks filled.
      if (!labels.empty()) append_cx_field("$" + labels + "$", block);
    }
  }
  if (mask & kMolfileValues) {
    bool any = false;
    for (const size_t a : atoms) any = any || topology.atoms()[a].properties.props.contains("molFileValue");
    // One atom with the property is enough to write the field for the whole order; the other atoms
    // get empty entries.
    if (any) append_cx_field("$_AV:" + BV_TRY(write_atom_values(topology, atoms)) + "$", block);
  }
  if (mask & kRadicals) append_cx_field(write_radicals(topology, atoms), block);
  if (mask & kAtomProps) append_cx_field(BV_TRY(write_atom_properties(topology, atoms)), block);
  // Filled by whichever bond branch runs and read again by the stereo groups further down, so the
  // bond configuration has to be written first. With neither branch it stays empty.
  WedgeMap wedges;
  if (mask & kBondCfg) {
    // Also sets atropisomer marks on the topology, which the fields written after this see.
    wedges = BV_TRY(select_wedges(topology, selected));
    append_cx_field(
        BV_TRY(write_bond_configuration(topology, atoms, bonds, has_coordinates, false, wedges,
                                        stereo::atropisomer::ConformerChoice::of(selected), unstated)),
        block);
    // Ring membership is worked out here because only the ring double-bond field needs it; a
    // failure is reported as a stereo error.
    auto rings = rings::ring_info_with_sssr(topology.atom_count(), topology.bonds(), topology.bond_count(),
                                            topology.adjacency());
    if (!rings) return std::unexpected(SmilesError::WriterStereo{rings.error().message()});
    append_cx_field(write_ring_double_bond_stereo(topology, atoms, bonds, *rings), block);
  } else if (mask & kBondAtropisomer) {
    wedges = BV_TRY(select_wedges(topology, selected));
    append_cx_field(BV_TRY(write_bond_configuration(topology, atoms, bonds, has_coordinates, true, wedges,
                                                    stereo::atropisomer::ConformerChoice::of(selected))),
                    block);
  }
  if (mask & kCoordinateBonds)
    append_cx_field(
        BV_TRY(write_bond_order_list(topology.bonds(), atoms, bonds, model::BondOrder::Dative, 'C')), block);
  if (mask & kHydrogenBonds)
    append_cx_field(
        BV_TRY(write_bond_order_list(topology.bonds(), atoms, bonds, model::BondOrder::Hydrogen, 'H')),
        block);
  if (mask & kZeroBonds) append_cx_field(BV_TRY(write_zero_bond_list(topology.bonds(), bonds)), block);
  // Link nodes are stored on the molecule, not on atoms, so a view without properties has none to
  // write.
  if ((mask & kLinkNodes) && view.properties)
    append_cx_field(BV_TRY(write_link_nodes(topology, view.properties->props, atoms)), block);
  if (mask & kEnhancedStereo)
    append_cx_field(BV_TRY(write_stereo_groups(topology, atoms, wedges, unstated)), block);
  if (mask & kSGroups) append_cx_field(BV_TRY(write_data_sgroups(topology, atoms)), block);
  if (mask & kPolymer) append_cx_field(BV_TRY(write_polymer_sgroups(topology, atoms, bonds)), block);
  // The hierarchy relates groups of both kinds, so it follows them and is told which of the two
  // were written.
  if (mask & (kSGroups | kPolymer))
    append_cx_field(BV_TRY(write_sgroup_hierarchy(topology, mask & kSGroups, mask & kPolymer)), block);
  if (block.size() == 1) return std::string();
  return block + "|";
}

std::expected<std::string, SmilesError> write_cx(const DetachedMoleculeView& view,
                                                 const model::CoordinateBlock& coordinates,
                                                 const CxSmilesWriteParams& params) {
  const SmilesWriteOutput written = BV_TRY(writer::write_detached_smiles(view, params.smiles, true));
  // With no text there are no written atoms for a block to refer to, so the result is empty,
  // without a blank or bars.
  if (written.smiles.empty()) return std::string();
  const std::string block = BV_TRY(cx_block(view, coordinates, params, written.atom_output_order,
                                            written.bond_output_order, UnperceivedStereo::Assign));
  // Leaving early avoids a trailing blank after a SMILES with no extensions.
  if (block.empty()) return written.smiles;
  return written.smiles + " " + block;
}

// By atom: the written chiral atoms a fragment leaves a bond of out, which
// the fragment text writes without a configuration; empty when none is.
std::vector<uint8_t> unstated_centres(const model::TopologyBlock& topology,
                                      const FragmentCxSmilesWriteParams& params,
                                      std::span<const size_t> written_atoms) {
  // Both lists of the selection are turned into flags by index, so each neighbour test below takes
  // constant time; indices out of range are ignored.
  const size_t n = topology.atom_count();
  std::vector<uint8_t> selected(n, 0);
  for (const size_t a : params.atoms) {
    if (a < n) selected[a] = 1;
  }
  std::vector<uint8_t> in_play;
  // An explicit bond list decides alone which bonds are in play. Without one, a bond of a written
  // atom counts when its other end is selected.
  if (params.bonds) {
    in_play.assign(topology.bond_count(), 0);
    for (const size_t b : *params.bonds) {
      if (b < in_play.size()) in_play[b] = 1;
    }
  }
  std::vector<uint8_t> unstated;
  // With atoms 0 and 1 selected, no bond list, and chiral atom 1 bonded to 0 and 2, the bond to 2
  // is not in play, so atom 1 is flagged.
  for (const size_t a : written_atoms) {
    if (topology.atoms()[a].properties.chiral_tag == model::ChiralTag::Unspecified) continue;
    for (const auto& e : topology.adjacency().neighbors(AtomId(static_cast<uint32_t>(a)))) {
      const bool played = params.bonds ? in_play[e.bond.value] != 0 : selected[e.neighbor.value] != 0;
      if (played) continue;
      // Allocates the flags at the first such centre; later calls change nothing, and an empty
      // result means no centre was found.
      unstated.resize(n, 0);
      unstated[a] = 1;
      break;
    }
  }
  return unstated;
}

}  // namespace

std::expected<std::string, FragmentSmilesError> write_fragment_cx_smiles(
    const DetachedMoleculeView& view, const model::CoordinateBlock& coordinates,
    const valence::ValenceCache* valences, const FragmentCxSmilesWriteParams& params) {
  // The fragment text and the block are written from the same selection and SMILES settings, so
  // the two describe the same atoms.
  const FragmentSmilesWriteParams selection{params.atoms, params.writer.smiles, params.bonds,
                                            params.atom_symbols, params.bond_symbols};
  const FragmentSmilesOutput written =
      BV_TRY(write_fragment_smiles(view, valences, selection, FragmentTextFor::ExtensionBlock));
  // Reads the caller's topology, whose chiral tags are those the fragment text was written from,
  // not the copy that cx_block changes.
  const std::vector<uint8_t> unstated = unstated_centres(view.topology, params, written.atom_output_order);
  auto block = cx_block(view, coordinates, params.writer, written.atom_output_order,
                        written.bond_output_order, UnperceivedStereo::AsItStands, unstated);
  // The block fails with the whole-molecule error type, so the error is wrapped by hand before it
  // can be returned here.
  if (!block) return std::unexpected(FragmentSmilesError::Writer{std::move(block).error()});
  if (block->empty()) return written.smiles;
  return written.smiles + " " + *block;
}

// Adds only the public error type around write_cx; the text passes through unchanged.
std::expected<std::string, SmilesWriteError> to_cx_smiles_with_params(
    const DetachedMoleculeView& view, const model::CoordinateBlock& coordinates,
    const CxSmilesWriteParams& params) {
  auto text = write_cx(view, coordinates, params);
  if (!text) return std::unexpected(SmilesWriteError::Write{std::move(text).error()});
  return std::move(*text);
}

// Names a selection in the missing-conformer error, for example "TwoD { id: 3 }"; Auto has no id
// to show.
std::string coordinate_selection_text(const CxCoordinateSelection& s) {
  switch (s.kind) {
    case CxCoordinateSelection::Kind::TwoD:
      return "TwoD { id: " + std::to_string(s.id) + " }";
    case CxCoordinateSelection::Kind::ThreeD:
      return "ThreeD { id: " + std::to_string(s.id) + " }";
    case CxCoordinateSelection::Kind::Auto:
      break;
  }
  return "Auto";
}

}  // namespace brevantis::smiles
