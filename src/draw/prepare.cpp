/*
 * Turns a borrowed molecule into document text by working on a private copy, so the source's
 * topology, coordinates and properties are left as they were. One DrawingCopy passes through
 * kekulization, hydrogen addition, layout, wedging and valence calculation, and a step that
 * changes the graph stores a new topology in it. The order matters: hydrogens are added before a
 * layout is computed, and wedges need coordinates to be chosen. Row counts are checked on entry
 * and again before writing, because tables are matched to atoms and bonds by index. The first step
 * that fails ends the run with a DrawingError.
 */
#include "draw/prepare.hpp"

#include <algorithm>
#include <optional>
#include <variant>

#include <fmt/format.h>

#include "depict/compute_2d.hpp"
#include "diagnostics/try.hpp"
#include "draw/svg_document.hpp"
#include "hydrogens/hydrogens_add.hpp"
#include "hydrogens/hydrogens_errors.hpp"
#include "kekulize/kekulize.hpp"
#include "model/coordinate_errors.hpp"
#include "model/errors.hpp"
#include "model/topology/edit_errors.hpp"
#include "stereo/wedges/wedge_errors.hpp"
#include "stereo/wedges/wedge_select.hpp"
#include "stereo/wedges/wedge_state.hpp"
#include "strings/utf8.hpp"
#include "valence/valence.hpp"

namespace brevantis::draw {
namespace {

// Rejects only tables with too many rows. For 12 atoms, 13 atom rows fail while 9 pass, since
// missing rows can be filled in later by resize_memberships.
std::expected<void, DrawingError> check_ring_rows(const rings::RingInfo& rings, size_t atoms, size_t bonds) {
  if (rings.atom_members.size() > atoms) {
    return std::unexpected(DrawingError::StateRows{"ring atom memberships", rings.atom_members.size(), atoms});
  }
  if (rings.bond_members.size() > bonds) {
    return std::unexpected(DrawingError::StateRows{"ring bond memberships", rings.bond_members.size(), bonds});
  }
  return {};
}

// Adds empty rows, which read as membership in no ring. Callers run check_ring_rows first, so the
// resize can only grow the tables and never drops a membership.
void resize_memberships(rings::RingInfo& rings, size_t atoms, size_t bonds) {
  rings.atom_members.resize(atoms);
  rings.bond_members.resize(bonds);
}

// The working state owned by one drawing run. ring_info stays empty when the source brought none,
// and kekulization may fill or replace it.
struct DrawingCopy {
  model::TopologyBlock topology;
  model::CoordinateBlock coordinates;
  model::properties::MoleculeProperties properties;
  std::optional<rings::RingInfo> ring_info;
};

// The row is empty when the failure concerns the counts as a whole and not a single atom or bond.
DrawingError append_failure(std::optional<size_t> row, const char* reason) {
  return DrawingError::HydrogenAppend{row, reason};
}

// Adding hydrogens must only append: every old row keeps its place and each
// new atom is a terminal hydrogen on a new single bond to an old atom.
std::expected<void, DrawingError> verify_append(const model::TopologyBlock& before,
                                                const hydrogens::AddHsOutput& added) {
  const size_t old_atoms = before.atom_count(), old_bonds = before.bond_count();
  const model::TopologyBlock& now = added.topology;
  const auto& map = added.mapping;
  const size_t new_atoms = now.atom_count(), new_bonds = now.bond_count();
  // The two size comparisons come first so that the unsigned subtractions cannot wrap. Adding two
  // hydrogens to 10 atoms and 11 bonds must give 12 and 13, a growth of two on both sides.
  if (new_atoms < old_atoms || new_bonds < old_bonds || new_atoms - old_atoms != new_bonds - old_bonds) {
    return std::unexpected(append_failure(std::nullopt, "atom/bond counts are not a paired append"));
  }
  // An index past the end of the map counts as a mismatch, so a map that is too short fails the
  // check and is not read out of bounds.
  auto maps_to = [](const model::topology::RowMap& m, size_t i, size_t value) {
    return i < m.size() && m[i] == value;
  };
  for (size_t i = 0; i < old_atoms; ++i) {
    const size_t id = before.atoms()[i].id.value;
    // Both directions of the mapping must be the identity for old atoms, because ring rows and
    // property rows keep using the old indices after the append.
    if (now.atoms()[i].id.value != id || !maps_to(map.atom_old_to_new, i, id) ||
        !maps_to(map.atom_new_to_old, i, id)) {
      return std::unexpected(append_failure(i, "retained atom IDs/mappings changed"));
    }
  }
  for (size_t j = 0; j < old_bonds; ++j) {
    const model::Bond &was = before.bonds()[j], &is = now.bonds()[j];
    // Endpoints are compared in order, so a bond that was merely turned round is refused as well.
    if (is.id != was.id || is.begin != was.begin || is.end != was.end ||
        !maps_to(map.bond_old_to_new, j, was.id.value) || !maps_to(map.bond_new_to_old, j, was.id.value)) {
      return std::unexpected(append_failure(j, "retained bond IDs/endpoints/mappings changed"));
    }
  }
  for (size_t k = old_atoms; k < new_atoms; ++k) {
    const auto neighbours = now.adjacency().neighbors(AtomId{static_cast<uint32_t>(k)});
    // A new atom may lie beyond the end of the map or have an empty entry; both mean that it has
    // no old counterpart.
    const bool unmapped = k >= map.atom_new_to_old.size() || !map.atom_new_to_old[k];
    if (!unmapped || now.atoms()[k].element != 1 || neighbours.size() != 1) {
      return std::unexpected(append_failure(k, "appended atom is not a new terminal hydrogen"));
    }
    // The single neighbour must be an old atom, which rules out two new hydrogens bonded to each
    // other, and the joining bond must lie in the appended range.
    if (neighbours[0].neighbor.value >= old_atoms || neighbours[0].bond.value < old_bonds) {
      return std::unexpected(append_failure(k, "appended hydrogen is not bonded to one retained atom by a new bond"));
    }
  }
  for (size_t b = old_bonds; b < new_bonds; ++b) {
    const model::Bond& bond = now.bonds()[b];
    const bool unmapped = b >= map.bond_new_to_old.size() || !map.bond_new_to_old[b];
    // True when exactly one end is an old atom. With 10 old atoms, a bond 4-10 passes, while 4-5
    // and 10-11 do not.
    const bool one_old = (bond.begin.value < old_atoms) != (bond.end.value < old_atoms);
    if (!unmapped || bond.order != model::BondOrder::Single || !one_old) {
      return std::unexpected(append_failure(b, "appended bond is not a new single bond to a terminal hydrogen"));
    }
  }
  return {};
}

// Picks the tetrahedral centres that lie in two or more rings and gives them explicit hydrogen
// atoms. The copy is left unchanged when ring data is absent or not initialized, or when no such
// centre exists.
std::expected<void, DrawingError> add_ring_fusion_hydrogens(DrawingCopy& copy) {
  if (!copy.ring_info) return {};
  rings::RingInfo& rings = *copy.ring_info;
  const size_t atoms = copy.topology.atom_count(), bonds = copy.topology.bond_count();
  BV_TRY(check_ring_rows(rings, atoms, bonds));
  if (!rings.initialized) return {};
  std::vector<size_t> centres;
  for (const model::Atom& atom : copy.topology.atoms()) {
    const auto tag = atom.properties.chiral_tag;
    if (tag != model::ChiralTag::TetrahedralCw && tag != model::ChiralTag::TetrahedralCcw) continue;
    const size_t id = atom.id.value;
    // The size test is needed because check_ring_rows lets short tables through; an atom without a
    // row is treated as being in no ring.
    if (id < rings.atom_members.size() && rings.atom_members[id].size() >= 2) centres.push_back(id);
  }
  if (centres.empty()) return {};
  hydrogens::AddHsParams params;
  params.only_on_atoms = std::move(centres);
  params.explicit_only = false;
  // Positions for the new atoms are requested only if some conformer exists; otherwise the layout
  // step places all atoms together.
  params.add_coords = !copy.coordinates.conformers_2d.empty() || !copy.coordinates.conformers_3d.empty();
  params.add_residue_info = false;
  params.skip_queries = false;
  // The addition works on a clone, so the untouched topology in the copy is still there for
  // verify_append to compare against.
  auto added = hydrogens::add_hs_checked(copy.topology.clone(), copy.coordinates, copy.properties, params);
  if (!added) return std::unexpected(DrawingError::Hydrogen{std::move(added).error()});
  BV_TRY(verify_append(copy.topology, *added));
  BV_TRY(check_ring_rows(rings, atoms, bonds));
  // The appended rows are empty, which is correct because verify_append has shown each new atom to
  // be terminal and so outside any ring.
  resize_memberships(rings, added->topology.atom_count(), added->topology.bond_count());
  // The three blocks are replaced together and only after the checks have passed, so a failure
  // leaves the copy consistent.
  copy.topology = std::move(added->topology);
  copy.coordinates = std::move(added->coordinates);
  copy.properties = std::move(added->properties);
  return {};
}

// Notes a conformer that is about to be added. Call it before the push: a missing order list is
// rebuilt from the conformers already present, and one pushed earlier would be counted twice.
void record_source_conformer(model::CoordinateBlock& coordinates, model::CoordinateDimension kind) {
  if (!coordinates.source_conformer_order) {
    const bool has_2d = !coordinates.conformers_2d.empty(), has_3d = !coordinates.conformers_3d.empty();
    // With both kinds present and no recorded order, their interleaving cannot be recovered, so
    // the order stays unset.
    if (has_2d && has_3d) return;
    std::vector<model::CoordinateDimension> order;
    // With one kind only, the counts determine the order. Two 3D conformers give ThreeD, ThreeD,
    // and the new entry then follows as TwoD.
    for (size_t i = 0; i < coordinates.conformers_2d.size(); ++i) order.push_back(model::CoordinateDimension::TwoD);
    for (size_t i = 0; i < coordinates.conformers_3d.size(); ++i) {
      order.push_back(model::CoordinateDimension::ThreeD);
    }
    coordinates.source_conformer_order = std::move(order);
  }
  coordinates.source_conformer_order->push_back(kind);
}

// Wedges and hashes at the stereocentres; a wedged bond is turned to begin
// at its centre.
std::expected<rings::RingInfo, DrawingError> wedge(DrawingCopy& copy) {
  // Needs at least one 2D conformer; the caller generates one before this step if there is none.
  const model::Conformer2D& conformer = copy.coordinates.conformers_2d.front();
  const auto choice = stereo::wedges::ConformerChoice::of(conformer);
  auto wedged = stereo::wedges::wedge_bonds(copy.topology, choice, copy.ring_info);
  if (!wedged) return std::unexpected(DrawingError::Wedge{std::move(wedged).error()});
  struct Assignment {
    model::BondDirection direction;
    size_t bond, begin, end;
  };
  // Changes are collected first and applied afterwards, so that every direction is worked out from
  // the same unmodified topology.
  std::vector<Assignment> assignments;
  for (const auto& [bond, info] : wedged->first.wedges) {
    // Atropisomer entries already carry their direction and both ends, so nothing has to be
    // derived from a centre.
    if (const auto* atrop = std::get_if<stereo::atropisomer::WedgeInfo::Atropisomer>(&info.var)) {
      assignments.push_back({atrop->direction, bond.value, atrop->begin.value, atrop->end.value});
      continue;
    }
    const AtomId centre = std::get<stereo::atropisomer::WedgeInfo::Chiral>(info.var).centre;
    auto direction = stereo::wedges::wedge_direction_from_centre(copy.topology, bond.value, centre, choice);
    if (!direction) return std::unexpected(DrawingError::Wedge{std::move(direction).error()});
    // Any direction other than a wedge or a dash leaves the bond as it is, including its begin and
    // end.
    if (*direction != model::BondDirection::BeginWedge && *direction != model::BondDirection::BeginDash) continue;
    const model::Bond& row = copy.topology.bonds()[bond.value];
    // Finds the far end, whichever way the bond was stored. A bond 7-3 with centre 3 gets 7 here
    // and is rewritten as 3-7.
    const size_t other = row.begin == centre ? row.end.value : row.begin.value;
    assignments.push_back({*direction, bond.value, centre.value, other});
  }
  if (!assignments.empty()) {
    std::vector<model::Atom> atoms = copy.topology.atoms();
    std::vector<model::Bond> bonds = copy.topology.bonds();
    for (const Assignment& a : assignments) {
      bonds[a.bond].direction = a.direction;
      bonds[a.bond].begin = AtomId{static_cast<uint32_t>(a.begin)};
      bonds[a.bond].end = AtomId{static_cast<uint32_t>(a.end)};
    }
    // Atoms and bonds are edited as copies and passed through from_parts, so the topology is
    // replaced as a whole or, on error, not at all.
    auto rebuilt = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds),
                                                    copy.topology.substance_groups(), copy.topology.stereo_groups());
    if (!rebuilt) return std::unexpected(DrawingError::Topology{std::move(rebuilt).error()});
    copy.topology = std::move(*rebuilt);
  }
  return std::move(wedged->second);
}

}  // namespace

// Each list needs one value per row of its target: a bond list is measured against the bond count,
// any other against the atom count. A list of 8 atom values for 9 atoms is an error.
std::expected<void, DrawingError> check_sdf_property_lists(std::span<const model::properties::SdfPropertyList> lists,
                                                           size_t atom_count, size_t bond_count) {
  for (const model::properties::SdfPropertyList& list : lists) {
    const size_t expected = list.target == model::properties::SdfPropertyListTarget::Bond ? bond_count : atom_count;
    if (list.values.size() != expected) {
      return std::unexpected(DrawingError::Hydrogen{
          hydrogens::HydrogenError::InvalidPropertyList{list.target, list.name, expected, list.values.size()}});
    }
  }
  return {};
}

std::expected<std::string, DrawingError> prepare_mol_for_drawing(const DrawingSource& source, uint32_t width,
                                                                 uint32_t height, bool product_namespace) {
  if (width == 0 || height == 0) return std::unexpected(DrawingError::InvalidDimensions{width, height});
  const size_t atoms = source.topology.atom_count(), bonds = source.topology.bond_count();
  BV_TRY(check_sdf_property_lists(source.properties.sdf_property_lists, atoms, bonds));
  // The source's valence cache is checked for its size only. The drawing uses valences computed
  // afresh below, since the topology may have changed by then.
  if (const valence::ValenceCache* cache = source.valence_cache) {
    if (cache->explicit_valence.size() != atoms) {
      return std::unexpected(DrawingError::StateRows{"explicit valence", cache->explicit_valence.size(), atoms});
    }
    if (cache->implicit_hydrogens.size() != atoms) {
      return std::unexpected(DrawingError::StateRows{"implicit hydrogens", cache->implicit_hydrogens.size(), atoms});
    }
  }
  if (source.ring_info != nullptr) BV_TRY(check_ring_rows(*source.ring_info, atoms, bonds));

  DrawingCopy copy{source.topology.clone(), source.coordinates, source.properties, std::nullopt};
  if (source.ring_info != nullptr) {
    copy.ring_info = *source.ring_info;
    rings::RingInfo& r = *copy.ring_info;
    // Short tables are padded before kekulization receives them. Uninitialized ring data is left
    // as it came.
    if (r.initialized && (r.atom_members.size() < atoms || r.bond_members.size() < bonds)) {
      resize_memberships(r, atoms, bonds);
    }
  }

  if (bonds > 0) {
    kekulize::KekulizeParams params;
    params.max_backtracks = 100;
    params.mark_atoms_bonds = false;
    params.canonical = true;
    auto attempt = kekulize::kekulize_if_possible(copy.topology, params, std::nullopt,
                                                  copy.ring_info ? &*copy.ring_info : nullptr);
    // Three outcomes are possible: an error ends the run, a kekulized topology replaces the old
    // one, and anything else keeps the bonds as they are.
    if (auto* error = std::get_if<kekulize::KekulizeError>(&attempt.result)) {
      return std::unexpected(DrawingError::Kekulize{std::move(*error)});
    }
    if (auto* done = std::get_if<kekulize::KekulizedTopology>(&attempt.result)) {
      std::optional<rings::RingInfo> perceived;
      // Ring data owned by the result is copied out before the topology is moved. Otherwise the
      // copy's own ring data stays in place.
      if (done->ring_info.kind() == kekulize::RingInfoSource::Kind::Owned) perceived = *done->ring_info.get();
      copy.topology = std::move(done->topology);
      if (perceived) copy.ring_info = std::move(perceived);
    }
  }

  BV_TRY(add_ring_fusion_hydrogens(copy));

  // An existing 2D conformer is kept and the first one is drawn; a layout is computed only when
  // there is none.
  if (copy.coordinates.conformers_2d.empty()) {
    depict::Coordinate2DParams params;
    params.canonical_orientation = true;
    params.clear_existing_2d = true;
    auto layout = depict::compute_2d_coords(copy.topology, copy.properties, params);
    if (!layout) return std::unexpected(DrawingError::CoordinateGeneration{std::move(layout).error()});
    record_source_conformer(copy.coordinates, model::CoordinateDimension::TwoD);
    copy.coordinates.conformers_2d.push_back(std::move(*layout));
  }

  rings::RingInfo drawing_rings = BV_TRY(wedge(copy));
  const size_t final_atoms = copy.topology.atom_count(), final_bonds = copy.topology.bond_count();
  // Checked a second time because added hydrogens change the row counts that the lists must match.
  BV_TRY(check_sdf_property_lists(copy.properties.sdf_property_lists, final_atoms, final_bonds));
  BV_TRY(check_ring_rows(drawing_rings, final_atoms, final_bonds));
  auto valences = valence::update_property_cache_lenient(copy.topology);
  if (!valences) return std::unexpected(DrawingError::Valence{std::move(valences).error()});
  const model::Conformer2D& conformer = copy.coordinates.conformers_2d.front();
  // The writer reads one coordinate row per atom without a bounds check of its own, so the counts
  // must agree here.
  if (conformer.coords.size() != final_atoms) {
    return std::unexpected(DrawingError::Coordinates{model::CoordinateError::RowCount{
        "2D", static_cast<size_t>(conformer.id), conformer.coords.size(), final_atoms}});
  }
  const PreparedDrawing prepared{copy.topology, conformer, copy.properties, *valences, &drawing_rings};
  return write_svg_document(prepared, width, height, product_namespace);
}

std::expected<std::string, DrawingError> to_svg(const DrawingSource& source, uint32_t width, uint32_t height) {
  std::string bytes = BV_TRY(prepare_mol_for_drawing(source, width, height, true));
  // The finished bytes are checked as a whole, so text that came from molecule properties is
  // covered too.
  if (auto bad = strings::utf8_error(bytes)) return std::unexpected(DrawingError::SvgTextProjection{std::move(*bad)});
  return bytes;
}

}  // namespace brevantis::draw
