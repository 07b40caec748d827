#pragma once

// Fragment building by assembly, for a lone atom or a component without
// stereo or groups: a new topology assembled from the selected atoms, the
// bonds between them and the groups that survive the selection, then
// sanitized. Carries no molecule-level properties and no
// conformer properties.

#include <expected>
#include <span>
#include <vector>

#include "fragments/atom_list.hpp"
#include "fragments/fragment_errors.hpp"
#include "fragments/fragment_parts.hpp"

namespace brevantis::fragments {

// `atom_mask` has one flag per source atom. The result's `source_atoms` is
// left for the caller.
std::expected<FragmentParts, FastSubsetError> fast_subset_copy(const model::TopologyBlock& source,
                                                               const model::CoordinateView& coordinates,
                                                               const std::vector<bool>& atom_mask,
                                                               const FragmentDerivedRequest& request);

// A group's atom list in the subset's numbering, in the same order.
std::expected<std::vector<AtomId>, SubstanceGroupCopyError> remap_group_atoms(
    SubstanceGroupId group, SubstanceGroupAtomList list, std::span<const AtomId> atoms,
    std::span<const std::optional<size_t>> atom_map);

}  // namespace brevantis::fragments
