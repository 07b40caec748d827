/*
 * Lists the tetrahedral centres of a molecule, each with a text label. Potential stereo is
 * perceived first, from the caller's ring and valence data where usable and otherwise from locally
 * computed data. The perceived atoms and double bonds are then passed to the CIP labeller, and a
 * second walk over the same rows turns its results into output. Rows therefore set the order of
 * the list, and a failure at any stage ends the call with an error that names that stage.
 */
#include <utility>

#include "cip/labels.hpp"
#include "cip/stereoisomers/stereoisomers.hpp"
#include "model/properties/property_string.hpp"
#include "rings/ring_families.hpp"
#include "stereo/potential_stereo/potential_stereo.hpp"
#include "valence/valence.hpp"

namespace brevantis::cip::stereoisomers {

namespace {

namespace ps = stereo::potential_stereo;

std::string_view fallback_label(ps::PotentialStereoDescriptor d) {
  switch (d) {
    case ps::PotentialStereoDescriptor::none: return "NoValue";
    case ps::PotentialStereoDescriptor::tetrahedral_clockwise: return "Tet_CW";
    case ps::PotentialStereoDescriptor::tetrahedral_counterclockwise: return "Tet_CCW";
    case ps::PotentialStereoDescriptor::bond_cis: return "Bond_Cis";
    case ps::PotentialStereoDescriptor::bond_trans: return "Bond_Trans";
    case ps::PotentialStereoDescriptor::bond_atrop_cw: return "Bond_AtropCW";
    case ps::PotentialStereoDescriptor::bond_atrop_ccw: return "Bond_AtropCCW";
  }
  return "NoValue";
}

}  // namespace

std::expected<std::vector<ChiralCenter>, StereoReadError> find_chiral_centers(
    const model::TopologyBlock& topology, const model::properties::MoleculeProperties& properties,
    const rings::RingInfo* rings, const valence::ValenceCache* valences, bool include_unassigned) {
  std::optional<rings::RingInfo> own_rings;
  // Caller rings are used only when they are initialized and of the symmetrized SSSR kind.
  // Otherwise the pointer is redirected to own_rings, which lives at function scope because both
  // perception and labelling read through it later.
  if (rings == nullptr || !rings->initialized || rings->find_type != rings::RingFindType::SymmetrizedSssr) {
    auto found = rings::ring_info_with_families(topology, false);
    if (!found) return std::unexpected(StereoReadError::Rings{std::move(found).error()});
    own_rings = std::move(*found);
    rings = &*own_rings;
  }
  std::optional<valence::ValenceCache> own_valences;
  if (valences == nullptr) {
    auto computed = valence::update_property_cache_lenient(topology);
    if (!computed) return std::unexpected(StereoReadError::Valence{std::move(computed).error()});
    own_valences = std::move(*computed);
    valences = &*own_valences;
  }
  auto perceived = ps::find_potential_stereo(topology, *valences, *rings, ps::PotentialStereoParams{});
  if (!perceived) return std::unexpected(StereoReadError::PotentialStereo{std::move(perceived).error()});
  CipLabelOptions options;
  // Both lists are engaged even if no row fills them, so the labeller gets an explicit empty
  // selection instead of an unset one.
  options.atoms.emplace();
  options.bonds.emplace();
  for (const ps::PotentialStereoInfo& row : perceived->stereo) {
    if (row.stereo_type == ps::PotentialStereoType::atom_tetrahedral) options.atoms->push_back(row.centered_on.index);
    if (row.stereo_type == ps::PotentialStereoType::bond_double) options.bonds->push_back(row.centered_on.index);
  }
  auto labelled = assign_cip_labels(topology, properties, options, valences->implicit_hydrogens, rings);
  if (!labelled) return std::unexpected(StereoReadError::CipLabeler{std::move(labelled).error()});
  // Labels are read from the labeller's topology if it returned one. Row indices come from
  // perception on the input, so they must mean the same atoms in both.
  const model::TopologyBlock& read = labelled->topology ? *labelled->topology : topology;
  std::vector<ChiralCenter> out;
  for (const ps::PotentialStereoInfo& row : perceived->stereo) {
    if (row.stereo_type != ps::PotentialStereoType::atom_tetrahedral) continue;
    if (!include_unassigned && row.specified != ps::PotentialStereoSpecified::specified) continue;
    const size_t atom = row.centered_on.index;
    // The label falls through three cases: a stored _CIPCode wins, a centre with a known
    // descriptor but no code gets a tag such as Tet_CW, and an unspecified one keeps the question
    // mark.
    ChiralCenter centre{atom, "?"};
    if (const model::properties::PropertyValue* code = read.atoms()[atom].properties.props.get("_CIPCode")) {
      centre.label = model::properties::property_string::property_value_text(*code);
    } else if (row.specified != ps::PotentialStereoSpecified::unspecified) {
      centre.label = fallback_label(row.descriptor);
    }
    out.push_back(std::move(centre));
  }
  return out;
}

}  // namespace brevantis::cip::stereoisomers
