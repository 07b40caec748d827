#pragma once

// The owned blocks of a molecule under construction, handed from stage to
// stage of SMILES construction until the molecule is built. A failing stage
// drops them, so no partial molecule is ever returned.

#include "model/molecule_properties.hpp"
#include "model/topology.hpp"

namespace brevantis::smiles {

// (The coordinate block joins these parts with the CX extension stages, its
// only source here.)
struct MoleculeParts {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  model::MoleculeProperties properties;
};

}  // namespace brevantis::smiles
