/*
 * Rewrites stereo groups so that atropisomer axes are listed as bonds instead of through their
 * atoms. Atoms on such an axis leave the group and the axis bonds join it, while a group without
 * them is copied as it stands. The topology is only read, and the result keeps the order of the
 * groups.
 */
#include "core/atropisomer_groups.hpp"

#include <algorithm>
#include <utility>

#include "support/try.hpp"

namespace brevantis::core::atropisomer {

std::expected<std::vector<model::StereoGroup>, AtropisomerError> cleanup_atropisomer_stereo_groups(
    const model::TopologyBlock& topology, std::span<const BondId> cleared) {
  // The binary search needs `cleared` in ascending order; a bond found there no longer counts as
  // an axis, whatever its stereo still says.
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
  for (const model::StereoGroup& group : groups) {
    kept_atoms.clear();
    collected.clear();
    for (AtomId a : group.atoms) {
      bool on_axis = false;
      for (const model::AdjacencyEntry& e : topology.adjacency().neighbors(a)) {
        if (!atropisomeric(e.bond)) continue;
        on_axis = true;
        // Both ends of an axis may be in the group: atoms 3, 4 and 9 with an axis 3-4 leave atom 9
        // and that bond once.
        if (std::find(collected.begin(), collected.end(), e.bond) == collected.end())
          collected.push_back(e.bond);
      }
      if (!on_axis) kept_atoms.push_back(a);
    }
    if (collected.empty()) {
      out.push_back(group);
      continue;
    }
    // The group's own bonds stay, so that an atropisomer bond it already
    // listed is not lost; a collected bond it already lists is not repeated.
    std::vector<BondId> bonds = group.bonds;
    for (BondId b : collected) {
      if (std::find(group.bonds.begin(), group.bonds.end(), b) == group.bonds.end()) bonds.push_back(b);
    }
    out.push_back(
        BV_TRY_MAP(model::StereoGroup::new_(group.kind, kept_atoms, std::move(bonds)),
                   [](model::StereoGroupError e) { return AtropisomerError::StereoGroup{std::move(e)}; }));
  }
  return out;
}

}  // namespace brevantis::core::atropisomer
