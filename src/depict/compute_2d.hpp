#pragma once

// The 2D layout of a molecule: one position per atom in layout units (a
// bond is 1.5 long), computed on a private copy of the molecule.

#include <expected>

#include "depict/coordinate_2d_params.hpp"
#include "depict/depict_errors.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/topology.hpp"

namespace brevantis::depict {

// A conformer with id 0 and no properties; the caller chooses the id under
// which it stores it.
std::expected<model::Conformer2D, Coordinate2DError> compute_2d_coords(const model::TopologyBlock& topology,
                                                                       const model::properties::MoleculeProperties& properties,
                                                                       const Coordinate2DParams& params);

}  // namespace brevantis::depict
