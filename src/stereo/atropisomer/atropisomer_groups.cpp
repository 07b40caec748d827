#include "stereo/atropisomer/atropisomer_groups.hpp"

#include <algorithm>
#include <utility>

#include "diagnostics/try.hpp"

namespace brevantis::stereo::atropisomer {

std::expected<std::vector<model::StereoGroup>, AtropisomerError> cleanup_atropisomer_stereo_groups(
    const model::TopologyBlock& topology, std::span<const BondId> cleared) {
  auto atropisomeric = [&](BondId b) {
    const model::BondStereo s = topology.bond(b).stereo;
    return (s == model::BondStereo::AtropCw || s == model::BondStereo::AtropCcw) &&
           !std::binary_search(cleared.begin(), cleared.end(), b);
  };
  const auto& groups = topology.stereo_groups();
  std::vector<model::StereoGroup> out;
  out.reserve(groups.size());
  std::vector<AtomId> kept_atoms;
  std::vector<BondId> collected;
  // Bonds already in the group being rewritten, so that a large group is
  // deduplicated in linear time; reset after each group.
  std::vector<bool> listed(topology.bond_count(), false);
  for (const model::StereoGroup& group : groups) {
    kept_atoms.clear();
    collected.clear();
    for (AtomId a : group.atoms) {
      bool on_axis = false;
      for (const model::AdjacencyEntry& e : topology.adjacency().neighbors(a)) {
        if (!atropisomeric(e.bond)) continue;
        on_axis = true;
        if (!listed[e.bond.value]) {
          listed[e.bond.value] = true;
          collected.push_back(e.bond);
        }
      }
      if (!on_axis) kept_atoms.push_back(a);
    }
    for (BondId b : collected) listed[b.value] = false;
    if (collected.empty()) {
      out.push_back(group);
      continue;
    }
    // The group's own bonds stay, so that an atropisomer bond it already
    // listed is not lost; a collected bond it already lists is not repeated.
    std::vector<BondId> bonds = group.bonds;
    for (BondId b : group.bonds) listed[b.value] = true;
    for (BondId b : collected) {
      if (!listed[b.value]) bonds.push_back(b);
    }
    for (BondId b : group.bonds) listed[b.value] = false;
    out.push_back(
        BV_TRY_MAP(model::StereoGroup::new_(group.kind, kept_atoms, std::move(bonds)),
                   [](model::StereoGroupError e) { return AtropisomerError::StereoGroup{std::move(e)}; }));
  }
  return out;
}

}  // namespace brevantis::stereo::atropisomer
