#pragma once

// Bond stereo and stereo groups carried into a molecule built from some of
// another's atoms: a stereo reference atom left out is replaced by another
// neighbour where that keeps the described geometry, and groups that lose
// all their members go.

#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "model/topology/mapping.hpp"
#include "model/topology.hpp"

namespace brevantis::paths {

struct RemappedBondStereo {
  model::BondStereo stereo = model::BondStereo::None;
  std::optional<std::pair<size_t, size_t>> stereo_atoms;  // subset indices

  bool operator==(const RemappedBondStereo&) const = default;
};

// The stereo of source bond `bond` in the subset. `atom_map` has one entry
// per source atom: its subset index, or nothing when it is left out. Never
// fails: stereo the subset cannot express is (None, no atoms). Z and E
// become Cis and Trans, since their reference atoms may no longer be the
// ranked ones; one replaced reference flips Cis and Trans.
RemappedBondStereo remap_bond_stereo(const model::TopologyBlock& source, size_t bond,
                                     std::span<const std::optional<size_t>> atom_map);
// The same over rows that are not (or not yet) a block.
RemappedBondStereo remap_bond_stereo(std::span<const model::Bond> bonds, const model::Adjacency& adjacency,
                                     size_t bond, std::span<const std::optional<size_t>> atom_map);

// The source's stereo groups in the subset, in source order: a group whose
// atoms (or bonds) all vanish is dropped, the others keep their surviving
// members, `id` and `write_id`.
std::expected<std::vector<model::StereoGroup>, model::StereoGroupError> subset_stereo_groups(
    std::span<const model::StereoGroup> groups, const model::topology::TopologyMapping& mapping);

// The same rule over the two old-to-new lists alone.
std::expected<std::vector<model::StereoGroup>, model::StereoGroupError> subset_stereo_groups(
    std::span<const model::StereoGroup> groups, std::span<const std::optional<size_t>> atom_old_to_new,
    std::span<const std::optional<size_t>> bond_old_to_new);

}  // namespace brevantis::paths
