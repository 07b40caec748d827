#pragma once

// Fragment building by removal, for any component: a copy of the whole molecule with
// every other atom removed through the topology editor, which carries bond
// stereo, groups and index-bearing properties; conformers keep their
// properties and the molecule-level properties are copied and renumbered.

#include <expected>
#include <vector>

#include "fragments/fragment_errors.hpp"
#include "fragments/fragment_parts.hpp"

namespace brevantis::fragments {

// `atom_mask` needs one flag per source atom. The result's `source_atoms`
// is left for the caller; its derived fields are absent.
std::expected<FragmentParts, SlowFullCopyError> slow_full_copy(const model::TopologyBlock& source,
                                                               const model::CoordinateView& coordinates,
                                                               const model::properties::MoleculeProperties& properties,
                                                               const std::vector<bool>& atom_mask);

}  // namespace brevantis::fragments
