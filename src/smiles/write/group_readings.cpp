#include "smiles/write/group_readings.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "diagnostics/try.hpp"
#include "model/topology_field_rows.hpp"
#include "stereo/chirality_inversion.hpp"

namespace brevantis::smiles::writer {

namespace {

// By group, its kind and its members' output positions, ascending.
std::vector<std::vector<size_t>> group_positions(const model::TopologyBlock& topology,
                                                 const SmilesWriteOutput& written) {
  std::vector<size_t> position(topology.atom_count(), SIZE_MAX);
  for (size_t k = 0; k < written.atom_output_order.size(); ++k) {
    if (written.atom_output_order[k] < position.size()) position[written.atom_output_order[k]] = k;
  }
  std::vector<std::vector<size_t>> groups;
  for (const model::StereoGroup& group : topology.stereo_groups()) {
    std::vector<size_t> key{model::code(group.kind)};
    for (AtomId a : group.atoms) key.push_back(a.value < position.size() ? position[a.value] : SIZE_MAX);
    std::sort(key.begin() + 1, key.end());
    groups.push_back(std::move(key));
  }
  std::sort(groups.begin(), groups.end());
  return groups;
}

model::TopologyBlock with_groups_flipped(const model::TopologyBlock& topology, const std::vector<size_t>& groups,
                                         size_t reading) {
  model::TopologyFieldRows rows{model::TopologyBlock(topology)};
  std::vector<model::Atom>& atoms = rows.atoms();
  for (size_t k = 0; k < groups.size(); ++k) {
    if ((reading >> k & 1) == 0) continue;
    for (AtomId a : topology.stereo_groups()[groups[k]].atoms) {
      // A tetrahedral tag inverts without fail.
      if (a.value < atoms.size() && model::is_tetrahedral(atoms[a.value].properties.chiral_tag)) {
        (void)stereo::invert_chirality(atoms[a.value]);
      }
    }
  }
  return std::move(rows).close_flags();
}

}  // namespace

std::vector<size_t> groups_with_two_readings(const model::TopologyBlock& topology) {
  std::vector<size_t> groups;
  const std::vector<model::StereoGroup>& all = topology.stereo_groups();
  for (size_t g = 0; g < all.size(); ++g) {
    if (all[g].kind != model::StereoGroupKind::Or && all[g].kind != model::StereoGroupKind::And) continue;
    const bool tetrahedral = std::any_of(all[g].atoms.begin(), all[g].atoms.end(), [&](AtomId a) {
      return a.value < topology.atom_count() && model::is_tetrahedral(topology.atom(a).properties.chiral_tag);
    });
    if (tetrahedral) groups.push_back(g);
  }
  return groups;
}

std::expected<SmilesWriteOutput, SmilesError> write_least_group_reading(const DetachedMoleculeView& view,
                                                                        const std::vector<size_t>& groups,
                                                                        const GroupReadingWrite& write) {
  SmilesWriteOutput least = BV_TRY(write(view));
  std::vector<std::vector<size_t>> least_groups = group_positions(view.topology, least);
  const size_t readings = size_t{1} << std::min(groups.size(), kMostReadGroups);
  for (size_t reading = 1; reading < readings; ++reading) {
    const model::TopologyBlock flipped = with_groups_flipped(view.topology, groups, reading);
    SmilesWriteOutput written =
        BV_TRY(write(DetachedMoleculeView{flipped, view.properties, view.ring_info, view.valences}));
    if (written.smiles > least.smiles) continue;
    std::vector<std::vector<size_t>> written_groups = group_positions(view.topology, written);
    if (written.smiles == least.smiles && written_groups >= least_groups) continue;
    least = std::move(written);
    least_groups = std::move(written_groups);
  }
  return least;
}

}  // namespace brevantis::smiles::writer
