#include "smiles/read/wedge_stereo.hpp"

#include "stereo/bond_dirs/bond_dirs.hpp"

namespace brevantis::smiles {

std::expected<void, SmilesError> detect_atom_stereo_from_wedges(MoleculeParts& parts) {
  if (!parts.properties.props.contains("_needsDetectAtomStereo")) return {};
  if (auto removed = parts.properties.props.remove("_needsDetectAtomStereo"); !removed)
    return std::unexpected(SmilesError::MoleculeProperty{removed.error()});
  const auto& block = parts.coordinates;
  std::optional<model::Conformer3D> drawing;
  if (!block.conformers_2d.empty()) {
    const auto& flat = block.conformers_2d.front();
    drawing.emplace();
    drawing->id = flat.id;
    for (const auto& row : flat.coords) drawing->coordinates.push_back({row[0], row[1], 0.0});
  } else {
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
  return {};
}

}  // namespace brevantis::smiles
