/*
 * Turns wedge and hash marks into chiral tags once, when the molecule carries the request
 * property. It picks a conformer to supply positions, lets the bond direction code assign the
 * tags, and then clears the marks from the bonds. That order matters, because the assignment reads
 * the directions that the last step removes.
 */
#include "smiles/read/wedge_stereo.hpp"

#include "model/properties/property_errors.hpp"
#include "model/topology_field_rows.hpp"
#include "smiles/cx/lowering.hpp"
#include "stereo/bond_dirs/bond_dirs.hpp"

namespace brevantis::smiles {
namespace {

// Once the centres carry their tags, a wedge or hash is only a drawing mark:
// "_MolFileBondCfg" keeps it for the extension writer, and the bond loses
// the direction SMILES has no form for. A bond the text marked for a double
// bond's configuration gets that mark back.
std::expected<void, SmilesError> drop_wedge_directions(model::TopologyBlock& topology) {
  bool any = false;
  for (const model::Bond& b : topology.bonds())
    any |= b.direction == model::BondDirection::BeginWedge || b.direction == model::BondDirection::BeginDash;
  // Without a wedge or hash the topology is left as it is, which avoids taking it apart and
  // closing it again.
  if (!any) return {};
  // The block is moved into the rows and comes back only through close(), so topology must not be
  // read until it is assigned again below.
  model::TopologyFieldRows rows(std::move(topology));
  for (model::Bond& b : rows.bonds()) {
    if (b.direction != model::BondDirection::BeginWedge && b.direction != model::BondDirection::BeginDash)
      continue;
    b.direction = model::BondDirection::None;
    const auto* kept = b.properties.get(cx::kWedgedBondEndDirectionKey);
    if (!kept) continue;
    // A value that is not an unsigned number, or is not a known direction code, leaves the bond at
    // None. The property is removed in either case.
    if (const auto code = kept->as_uint()) {
      if (const auto direction = model::bond_direction_from_code(static_cast<uint8_t>(*code)))
        b.direction = *direction;
    }
    if (auto removed = b.properties.remove(cx::kWedgedBondEndDirectionKey); !removed)
      return std::unexpected(
          SmilesError::BondProperty{model::properties::to_bond_property_error(removed.error())});
  }
  auto closed = std::move(rows).close();
  if (!closed) return std::unexpected(SmilesError::Model{closed.error().message()});
  topology = std::move(*closed);
  return {};
}

}  // namespace

std::expected<void, SmilesError> detect_atom_stereo_from_wedges(MoleculeParts& parts) {
  if (!parts.properties.props.contains("_needsDetectAtomStereo")) return {};
  // The request is removed before the work starts, so a second call does nothing.
  if (auto removed = parts.properties.props.remove("_needsDetectAtomStereo"); !removed)
    return std::unexpected(SmilesError::MoleculeProperty{removed.error()});
  const auto& block = parts.coordinates;
  std::optional<model::Conformer3D> drawing;
  if (!block.conformers_2d.empty()) {
    const auto& flat = block.conformers_2d.front();
    drawing.emplace();
    drawing->id = flat.id;
    // Flat coordinates get z = 0, since the assignment takes a 3D conformer.
    for (const auto& row : flat.coords) drawing->coordinates.push_back({row[0], row[1], 0.0});
  } else {
    // With no 2D conformer, the first one not flagged as 3D is preferred; failing that, the first
    // of the list is used. If there is none at all, the assignment receives a null pointer.
    for (const auto& c : block.conformers_3d) {
      if (!c.is_3d) {
        drawing = c;
        break;
      }
    }
    if (!drawing && !block.conformers_3d.empty()) drawing = block.conformers_3d.front();
  }
  auto assigned = stereo::bond_dirs::assign_chiral_types_from_bond_dirs(parts.topology,
                                                                        drawing ? &*drawing : nullptr, false);
  if (!assigned) {
    const auto& e = assigned.error();
    if (const auto* atrop = e.get<stereo::bond_dirs::BondDirectionStereoError::Atropisomer>())
      return std::unexpected(SmilesError::ParserAtropisomer{atrop->_0});
    return std::unexpected(SmilesError::WriterStereo{e.message()});
  }
  return drop_wedge_directions(parts.topology);
}

}  // namespace brevantis::smiles
