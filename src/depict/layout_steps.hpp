#pragma once

// The stages of one 2D layout call between perception and packing: the
// starting fragments, their growth and merging, sampling and the removal of
// collisions.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "depict/coordinate_2d_params.hpp"
#include "depict/embedded_fragment.hpp"
#include "depict/ring_templates.hpp"

namespace brevantis::depict {

// One fragment per ring system: a template's drawing when one fits (with
// templates asked for), else rings drawn as regular polygons and fused on
// their common atoms.
// With `mended`, rings whose polygons would put atoms on atoms or draw a
// ring double bond against its configuration are placed as
// `clear_bridge_of_placed_atoms` says, `mend_ring_double_bonds` runs on
// every system drawn from polygons, and `*mended` is set when either moved
// an atom; without it the systems are drawn as their polygons give them.
std::expected<std::vector<EmbeddedFragment>, Coordinate2DLayoutError> embed_ring_systems(
    const std::shared_ptr<const LayoutMolecule>& mol, const Coordinate2DParams& params,
    const RingTemplateLibrary& library, bool* mended);

// A ring fused on three or more common atoms is aligned on the two ends of
// the common chain only, and in a bridged system the places its polygon
// gives the new atoms may already be taken, or draw a ring double bond
// against its configuration. When a new atom of `piece` lands within a
// third of a bond of a placed atom of `fragment`, or a stereo double bond
// at the new atoms is drawn the wrong way, the new atoms are laid instead
// where they do best among the mirror image and the arcs between their two
// placed ring neighbours (fewest such atoms and misdrawn double bonds, then
// fewest crossing bonds, then least crowding). A ring fused on one bond
// (`fused_on_bond`) has only its mirror image to offer: an arc across a
// bond would squeeze the whole ring. True when it moved them.
bool clear_bridge_of_placed_atoms(const EmbeddedFragment& fragment, EmbeddedFragment& piece,
                                  std::span<const size_t> ring, bool fused_on_bond);

// Closer than this, two atoms read as one in a drawing, and the bonds at
// them as one bond: stereo that only the drawing carries is lost there.
inline constexpr double kCoincidentDistance = 0.1;

// Atom pairs closer than `kCoincidentDistance`, pairs of bonds that leave
// one atom in the same direction (an atom drawn on a bond), and stereo
// double bonds drawn against their configuration (or not telling it), over
// all fragments.
size_t drawing_faults(const std::vector<EmbeddedFragment>& fragments);

// Whether a Z/E (cis/trans) double bond with two stereo atoms is drawn
// against its configuration, or with the other neighbour of one end on the
// same side of the bond as the stereo atom of that end; false while one of
// its ends or stereo atoms has no position.
bool is_configured_double_bond(const model::Bond& bond);
bool double_bond_misdrawn(const model::TopologyBlock& topology, const model::Bond& bond,
                          const std::function<std::optional<Point2D>(size_t)>& position);

// Turns each ring double bond of a finished ring system that is drawn
// against its configuration, by mirroring one end that has only its two
// ring neighbours across the line through them, where that puts it on no
// other atom (true when it turned one). A ring fused into a system is
// aligned on its common atoms, so the turn its polygon was given may not
// survive the fusion.
bool mend_ring_double_bonds(EmbeddedFragment& fragment);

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
    const std::shared_ptr<const LayoutMolecule>& mol, const Coordinate2DParams& params, bool* mended);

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
