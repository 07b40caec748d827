#pragma once

// Carrying stereo groups, substance groups and template attachment orders
// into a new atom and bond numbering. A stereo group shrinks with its rows;
// a substance group survives only whole, with its ancestors.

#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "model/errors.hpp"
#include "model/stereo_group.hpp"
#include "model/substance_group.hpp"

namespace brevantis::model::topology {

// A renumbering: per old row, the new row or nothing.
using IndexMap = std::span<const std::optional<size_t>>;

// Whether every atom and bond the group refers to has a new index.
bool substance_group_survives(const SubstanceGroup& group, IndexMap atom_map, IndexMap bond_map);

// The group with `new_id`, every reference mapped and Crossing roles
// dropped; nothing when some reference or the parent does not map.
std::optional<SubstanceGroup> remap_substance_group(const SubstanceGroup& group, SubstanceGroupId new_id,
                                                    IndexMap atom_map, IndexMap bond_map,
                                                    IndexMap sgroup_map);

// All groups in order: the survivors (whose ancestors survive too) renumbered
// from 0 in their order. `unmapped`, when given, counts the survivors whose
// remap yielded nothing and that were left out.
std::vector<SubstanceGroup> remap_substance_groups(std::span<const SubstanceGroup> groups, IndexMap atom_map,
                                                   IndexMap bond_map, size_t* unmapped = nullptr);

// The group without its removed rows, mapped; nothing when it lost every
// row or some remaining row does not map. Flags shorter than the ids they
// are asked about count as clear.
std::expected<std::optional<StereoGroup>, StereoGroupError> remap_stereo_group(
    const StereoGroup& group, const std::vector<bool>& removed_atoms, const std::vector<bool>& removed_bonds,
    IndexMap atom_map, IndexMap bond_map);

}  // namespace brevantis::model::topology
