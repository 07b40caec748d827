#pragma once

// The stages of one 2D layout call between perception and packing: the
// starting fragments, their growth and merging, sampling and the removal of
// collisions.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <vector>

#include "depict/coordinate_2d_params.hpp"
#include "depict/embedded_fragment.hpp"
#include "depict/ring_templates.hpp"

namespace brevantis::depict {

// One fragment per ring system: a template's drawing when one fits (with
// templates asked for), else rings drawn as regular polygons and fused on
// their common atoms.
std::expected<std::vector<EmbeddedFragment>, Coordinate2DLayoutError> embed_ring_systems(
    const std::shared_ptr<const LayoutMolecule>& mol, const Coordinate2DParams& params,
    const RingTemplateLibrary& library);

// Places the atoms of one ring system (into `fragment`, fixed) from the
// first template of `library` that fits it; false when none does.
std::expected<bool, Coordinate2DLayoutError> match_ring_template(EmbeddedFragment& fragment,
                                                                 std::span<const size_t> system_atoms,
                                                                 const RingTemplateLibrary& library);

// Starting pictures of square-planar, trigonal-bipyramidal and octahedral
// centres, in atom order.
std::expected<std::vector<EmbeddedFragment>, Coordinate2DLayoutError> nontetrahedral_seeds(
    const std::shared_ptr<const LayoutMolecule>& mol);

// Two-atom pictures of the stereo double bonds outside rings, in bond order.
std::expected<std::vector<EmbeddedFragment>, Coordinate2DLayoutError> stereo_bond_seeds(
    const std::shared_ptr<const LayoutMolecule>& mol);

// The fragments of the whole molecule, one per connected part, all grown.
std::expected<std::vector<EmbeddedFragment>, Coordinate2DError> build_initial_fragments(
    const std::shared_ptr<const LayoutMolecule>& mol, const Coordinate2DParams& params);

// Collision removal: flips about bonds and spiro atoms, then per fragment
// opening of angles, shortening of bonds and path-angle expansion.
LayoutResult remove_collisions_bond_flip(EmbeddedFragment& fragment);
LayoutResult remove_collisions_open_angles(EmbeddedFragment& fragment);
LayoutResult remove_collisions_shorten_bonds(EmbeddedFragment& fragment);
LayoutResult remove_collisions_path_angles(EmbeddedFragment& fragment);

// Random flips and degree-four permutations; the least crowded layout wins.
LayoutResult sample_flips_and_permutations(EmbeddedFragment& fragment, uint32_t flips_per_sample, uint32_t samples,
                                           int32_t sample_seed, bool permute_degree_four);
std::expected<double, Coordinate2DLayoutError> sampling_density(const EmbeddedFragment& fragment);

// Spiro atoms as a flag per atom of the molecule.
std::vector<bool> spiro_centres(const LayoutMolecule& mol);

}  // namespace brevantis::depict
