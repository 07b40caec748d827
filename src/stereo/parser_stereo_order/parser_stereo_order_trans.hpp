#pragma once

// Which ligand of a square-planar, trigonal-bipyramidal or octahedral
// centre lies opposite which, and the ideal angle between two ligands.
// Ligand positions are the centre's adjacency row.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "ids/ids.hpp"
#include "model/codes.hpp"
#include "model/topology.hpp"

namespace brevantis::stereo::parser_stereo_order {

// The position opposite `position` under `permutation`; none for an
// equatorial trigonal-bipyramidal position, a permutation outside the shape
// or a position past it.
std::optional<size_t> trans_position(model::ChiralTag chiral_tag, uint32_t permutation, size_t position);

// The ligand opposite `neighbor` at `centre`, when the centre's tag and
// permutation place one there.
std::optional<AtomId> trans_ligand(const model::TopologyBlock& topology, AtomId centre, AtomId neighbor);

// In degrees; 0.0 when the centre gives no ideal angle.
double ideal_angle_between_ligands(const model::TopologyBlock& topology, AtomId centre, AtomId first,
                                   AtomId second);

}  // namespace brevantis::stereo::parser_stereo_order
