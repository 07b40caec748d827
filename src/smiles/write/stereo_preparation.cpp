#include "smiles/write/stereo_preparation.hpp"

#include <algorithm>
#include <optional>

#include "rings/rings_sssr.hpp"
#include "stereo/legacy_stereo/legacy_stereo.hpp"
#include "support/try.hpp"
#include "valence/valence.hpp"

namespace brevantis::smiles::writer {
namespace {

// Replaces the computed properties of `target` by those `from` lists.
std::expected<void, SmilesError> take_computed(model::PropertyStore& target, const model::PropertyStore& from) {
  auto fail = [](const auto& e) { return std::unexpected(SmilesError::WriterStereo{e.message()}); };
  if (auto r = target.clear_computed(); !r) return fail(r.error());
  auto names = from.computed_names();
  if (!names) return std::unexpected(SmilesError::PropertyKind{std::move(names).error()});
  std::sort(names->begin(), names->end());
  for (const auto& key : *names) {
    const model::PropertyValue* value = from.get(key.view());
    if (value == nullptr) continue;
    if (auto r = target.set_computed(key.view(), *value); !r) return fail(r.error());
  }
  return {};
}

}  // namespace

std::expected<StereochemDoneState, SmilesError> stereochem_done_state(const model::MoleculeProperties* properties) {
  if (properties == nullptr || !properties->props.contains("_StereochemDone")) return StereochemDoneState::Absent;
  auto computed = properties->props.is_computed("_StereochemDone");
  if (!computed) return std::unexpected(SmilesError::PropertyKind{std::move(computed).error()});
  return *computed ? StereochemDoneState::Computed : StereochemDoneState::Stored;
}

std::expected<void, SmilesError> perceive_stereo_into(WriterRows& rows, const model::TopologyBlock& source,
                                                      const rings::RingInfo* ring_info, bool clean_stereo) {
  model::TopologyBlock copy = source.clone();
  auto valences = valence::update_property_cache_lenient(rows.view());
  if (!valences) return std::unexpected(SmilesError::WriterValence{valences.error().message()});
  std::optional<rings::RingInfo> found;
  if (ring_info == nullptr || !ring_info->initialized) {
    auto sssr = rings::ring_info_with_sssr(copy.atom_count(), copy.bonds(), copy.bond_count(), copy.adjacency());
    if (!sssr) return std::unexpected(SmilesError::WriterStereo{sssr.error().message()});
    found = std::move(*sssr);
    ring_info = &*found;
  }
  auto assigned =
      stereo::legacy_stereo::assign_stereochemistry(std::move(copy), *valences, *ring_info, clean_stereo, clean_stereo);
  if (!assigned) {
    if (const auto* group = assigned.error().get<stereo::legacy_stereo::StereoError::StereoGroup>())
      return std::unexpected(SmilesError::StereoGroup{group->_0});
    return std::unexpected(SmilesError::WriterStereo{assigned.error().message()});
  }
  const model::TopologyBlock& perceived = assigned->topology;
  std::vector<model::Atom>& atoms = rows.edit_atoms();
  for (size_t a = 0; a < atoms.size(); ++a) {
    const model::AtomProperties& from = perceived.atoms()[a].properties;
    model::AtomProperties& to = atoms[a].properties;
    to.chiral_tag = from.chiral_tag;
    to.explicit_hydrogens = from.explicit_hydrogens;
    to.no_implicit = from.no_implicit;
    if (!from.props.empty() || !to.props.empty()) BV_TRY(take_computed(to.props, from.props));
  }
  std::vector<model::Bond>& bonds = rows.edit_bonds();
  for (size_t b = 0; b < bonds.size(); ++b) {
    const model::Bond& from = perceived.bonds()[b];
    model::Bond& to = bonds[b];
    to.direction = from.direction;
    to.stereo_atoms = from.stereo_atoms.size() == 2 ? from.stereo_atoms : std::vector<AtomId>{};
    to.stereo = from.stereo;
    if (!from.properties.empty() || !to.properties.empty()) BV_TRY(take_computed(to.properties, from.properties));
  }
  return {};
}

}  // namespace brevantis::smiles::writer
