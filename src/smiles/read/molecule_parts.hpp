#pragma once

// The owned blocks of a molecule under construction, handed from stage to
// stage of SMILES construction until the molecule is built. A failing stage
// drops them, so no partial molecule is ever returned.

#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/topology.hpp"

namespace brevantis::smiles {

struct MoleculeParts {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  // Filled only by the CX extension stages.
  model::CoordinateBlock coordinates;
  model::properties::MoleculeProperties properties;
};

}  // namespace brevantis::smiles
