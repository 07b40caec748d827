#pragma once

// Chiral tags from a drawing: a wedge or hash bond gives the tetrahedral
// configuration of the atom it starts at, read against the 2D positions of
// that atom's neighbours; a wavy bond clears it. Atropisomer axes next to
// wedges are perceived afterwards.

#include <expected>

#include "model/coordinates.hpp"
#include "model/topology.hpp"
#include "stereo/bond_dirs/bond_dirs_errors.hpp"

namespace brevantis::stereo::bond_dirs {

// `conformer` holds the drawing's positions (a flat one in 3D shape); without
// it only the atropisomer step runs. With `replace_existing_tags` false an
// atom that already has a chiral tag keeps it.
std::expected<void, BondDirectionStereoError> assign_chiral_types_from_bond_dirs(
    model::TopologyBlock& topology, const model::Conformer3D* conformer, bool replace_existing_tags);

// Whether the two other neighbours of a three-neighbour centre are listed
// against the clockwise sweep from the wedge: arguments are the z of the
// cross products and the dot products of the wedge with each of them.
bool needs_swap_of_three(double a, double b, double c, double d);

}  // namespace brevantis::stereo::bond_dirs
