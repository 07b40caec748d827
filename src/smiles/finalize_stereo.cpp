/*
 * Handles the stereo bookkeeping around a parsed molecule: it sets and clears marker properties,
 * lifts flat coordinates into three dimensions and picks out atoms for hydrogen-related stereo
 * work. The final step only touches properties and hands the parts back with the topology
 * unchanged.
 */
#include "smiles/finalize_stereo.hpp"

#include "support/try.hpp"

namespace brevantis::smiles {

std::expected<void, model::PropertyError> set_computed_int_property(model::MoleculeProperties& properties,
                                                                    std::string_view key, int32_t value) {
  // Marking comes first, so if it fails the value is never stored without its computed mark.
  BV_TRY(properties.props.mark_computed(key));
  return properties.props.insert(key, model::PropertyValue::from_int(value));
}

}  // namespace brevantis::smiles

namespace brevantis::smiles::finalize_stereo {

std::expected<void, model::PropertyError> flag_needs_detect_bond_stereo(
    model::MoleculeProperties& properties) {
  return properties.props.insert(kNeedsDetectBondStereoKey, model::PropertyValue::from_int(1));
}

model::Conformer3D lift_2d_coordinates(const model::Conformer2D& conformer) {
  model::Conformer3D lifted;
  lifted.id = conformer.id;
  lifted.is_3d = false;
  lifted.coordinates.reserve(conformer.coords.size());
  // Points keep their order, so an index still means the same atom, and `is_3d` stays false
  // because every z is zero.
  for (const model::Point2D& p : conformer.coords) lifted.coordinates.push_back({p[0], p[1], 0.0});
  return lifted;
}

std::vector<AtomId> explicit_h_stereo_candidates(const model::TopologyBlock& topology) {
  std::vector<AtomId> out;
  for (const model::Atom& atom : topology.atoms()) {
    const model::AtomProperties& p = atom.properties;
    const bool tetrahedral =
        p.chiral_tag == model::ChiralTag::TetrahedralCw || p.chiral_tag == model::ChiralTag::TetrahedralCcw;
    // All conditions must hold: an aromatic or charged centre, or one with two explicit hydrogens,
    // is passed over.
    if (tetrahedral && p.explicit_hydrogens == 1 && p.formal_charge == 0 && !p.is_aromatic)
      out.push_back(atom.id);
  }
  return out;
}

std::expected<MoleculeParts, SmilesStereoError> finalize_parsed_stereo(MoleculeParts parts, bool sanitized,
                                                                       bool hydrogens_removed,
                                                                       std::optional<core::ValenceCache>&,
                                                                       std::optional<core::RingInfo>&, bool,
                                                                       uint64_t) {
  // Either flag alone is enough to go on; only with both false do the parts return untouched,
  // without the done marker.
  if (!sanitized && !hydrogens_removed) return parts;
  if (auto r = parts.properties.props.remove(kNeedsDetectBondStereoKey); !r)
    return std::unexpected(SmilesStereoError::Properties{std::move(r.error())});
  if (auto r = set_computed_int_property(parts.properties, kStereochemDoneKey, 1); !r)
    return std::unexpected(SmilesStereoError::Properties{std::move(r.error())});
  return parts;
}

}  // namespace brevantis::smiles::finalize_stereo
