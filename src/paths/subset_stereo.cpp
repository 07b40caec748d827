/*
 * Carries bond stereo and stereo groups over to a subset of a molecule's atoms through old-to-new
 * index lists. For a bond, the reference atom at either end is looked up or replaced by a
 * neighbour, and the number of replacements decides whether the label flips. Groups are rebuilt
 * from the members that still have a new index. Both parts read the lists through one
 * bounds-checked lookup, and nothing is shared between calls.
 */
#include "paths/subset_stereo.hpp"

namespace brevantis::paths {
namespace {

using model::BondStereo;

// An index past the end of the list counts as left out, so a short list needs no check at the call
// sites.
std::optional<size_t> entry(std::span<const std::optional<size_t>> map, size_t index) {
  return index < map.size() ? map[index] : std::nullopt;
}

// The reference atom on the `at` side in the subset: itself when kept, else
// the first other neighbour of `at` (not `across`), when `at` has one to
// spare and it is kept. Only that first candidate is tried.
std::optional<size_t> kept_reference(const model::Adjacency& adjacency, AtomId reference, AtomId at,
                                     AtomId across, std::span<const std::optional<size_t>> atom_map,
                                     bool& replaced) {
  if (const auto kept = entry(atom_map, reference.value)) return kept;
  // Set before a substitute is known; when none is found the caller drops the stereo and the flag
  // no longer matters.
  replaced = true;
  const auto neighbours = adjacency.neighbors(at);
  // A substitute needs a third neighbour besides `across` and the reference.
  if (neighbours.size() < 3) return std::nullopt;
  for (const model::AdjacencyEntry& e : neighbours) {
    if (e.neighbor == reference || e.neighbor == across) continue;
    return entry(atom_map, e.neighbor.value);
  }
  return std::nullopt;
}

}  // namespace

RemappedBondStereo remap_bond_stereo(const model::TopologyBlock& source, size_t bond,
                                     std::span<const std::optional<size_t>> atom_map) {
  return remap_bond_stereo(source.bonds(), source.adjacency(), bond, atom_map);
}

RemappedBondStereo remap_bond_stereo(std::span<const model::Bond> bonds, const model::Adjacency& adjacency,
                                     size_t bond, std::span<const std::optional<size_t>> atom_map) {
  const model::Bond& b = bonds[bond];
  // Without exactly two reference atoms there is nothing to remap, so the label passes through
  // unchanged, Z and E included.
  if (b.stereo_atoms.size() != 2) return {b.stereo, std::nullopt};
  bool first_replaced = false, second_replaced = false;
  const auto first = kept_reference(adjacency, b.stereo_atoms[0], b.begin, b.end, atom_map, first_replaced);
  if (!first) return {};
  const auto second = kept_reference(adjacency, b.stereo_atoms[1], b.end, b.begin, atom_map, second_replaced);
  if (!second) return {};
  BondStereo stereo = b.stereo;
  // Two replacements cancel out, one flips: Z becomes Cis with none or both references replaced,
  // and Trans with one. Labels other than these four pass through.
  if (first_replaced == second_replaced) {
    if (stereo == BondStereo::Z) stereo = BondStereo::Cis;
    if (stereo == BondStereo::E) stereo = BondStereo::Trans;
  } else if (stereo == BondStereo::Z || stereo == BondStereo::Cis) {
    stereo = BondStereo::Trans;
  } else if (stereo == BondStereo::E || stereo == BondStereo::Trans) {
    stereo = BondStereo::Cis;
  }
  return {stereo, std::pair{*first, *second}};
}

std::expected<std::vector<model::StereoGroup>, model::StereoGroupError> subset_stereo_groups(
    std::span<const model::StereoGroup> groups, const model::topology::TopologyMapping& mapping) {
  return subset_stereo_groups(groups, mapping.atom_old_to_new, mapping.bond_old_to_new);
}

std::expected<std::vector<model::StereoGroup>, model::StereoGroupError> subset_stereo_groups(
    std::span<const model::StereoGroup> groups, std::span<const std::optional<size_t>> atom_old_to_new,
    std::span<const std::optional<size_t>> bond_old_to_new) {
  std::vector<model::StereoGroup> result;
  for (const model::StereoGroup& group : groups) {
    std::vector<AtomId> atoms;
    for (AtomId a : group.atoms) {
      if (const auto mapped = entry(atom_old_to_new, a.value)) atoms.emplace_back(*mapped);
    }
    std::vector<BondId> bonds;
    for (BondId b : group.bonds) {
      if (const auto mapped = entry(bond_old_to_new, b.value)) bonds.emplace_back(*mapped);
    }
    // A list that was empty from the start does not count as lost. A group with atoms 1 and 2 and
    // bond 3 is dropped once bond 3 is gone, even if both atoms stay.
    if ((!group.atoms.empty() && atoms.empty()) || (!group.bonds.empty() && bonds.empty())) continue;
    auto made = model::StereoGroup::new_(group.kind, std::move(atoms), std::move(bonds));
    // One group that cannot be built ends the call, and the groups made so far are discarded.
    if (!made) return std::unexpected(std::move(made).error());
    made->id = group.id;
    made->write_id = group.write_id;
    result.push_back(std::move(*made));
  }
  return result;
}

}  // namespace brevantis::paths
