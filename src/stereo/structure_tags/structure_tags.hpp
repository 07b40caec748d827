#pragma once

// Chiral tags kept consistent with the perceived structure: the chirality
// clean-up step of sanitization and the stereo-group clean-up it shares with
// the other stereo steps.

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "stereo/stereo_errors.hpp"
#include "valence/valence_cache.hpp"
#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/errors.hpp"
#include "model/stereo_group.hpp"
#include "model/topology.hpp"

namespace brevantis::stereo::structure_tags {

// The property that mirrors an atom's chiral permutation number.
inline constexpr std::string_view kChiralPermutationKey = "_chiralPermutation";

// The stereo groups with their stereo-less members left out: atoms without a
// chiral tag and bonds that are not atropisomeric. A group that loses a member
// is rebuilt (its id kept, write id 0), or dropped when no atom remains;
// untouched groups are returned as they are.
std::expected<std::vector<model::StereoGroup>, model::StereoGroupError> cleaned_stereo_groups(
    std::span<const model::Atom> atoms, std::span<const model::Bond> bonds,
    std::span<const model::StereoGroup> groups);

// Replaces the topology's stereo groups by their cleaned form; on failure the
// topology keeps its groups.
std::expected<void, model::StereoGroupError> clean_stereo_groups(model::TopologyBlock& topology);

// Whether the clean-up keeps a square-planar, trigonal-bipyramidal or
// octahedral tag on an atom with `ligands` bonds and hydrogens around it: at
// least two, and no more than the shape has positions. Other tags are not
// judged by their ligands.
bool ligands_fit_tag(model::ChiralTag tag, int32_t ligands);

// Removes the chiral tags that the perceived hybridization or the ligand count
// cannot support, and resets permutation numbers out of range for their
// shape. Reads `hybridization`, so it runs after hybridization perception.
std::expected<model::TopologyBlock, StereoNormalizationError> cleanup_chirality(model::TopologyBlock topology,
                                                                                const valence::ValenceCache& valences);

// `cleanup_chirality` on the caller's block; on failure the block is left in
// an unspecified state. `table_valid` tells that the caller has already seen
// the table sized to the atoms with no negative entry.
std::expected<void, StereoNormalizationError> cleanup_chirality_in_place(model::TopologyBlock& topology,
                                                                         const valence::ValenceCache& valences,
                                                                         bool table_valid = false);

}  // namespace brevantis::stereo::structure_tags
