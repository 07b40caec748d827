#pragma once

// The owned blocks of a molecule under construction, handed from stage to
// stage of SMILES construction until the molecule is built. A failing stage
// drops them, so no partial molecule is ever returned.

#include "hydrogens/chemistry_stage.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/topology.hpp"

namespace brevantis::smiles {

struct MoleculeParts {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  // Filled only by the CX extension stages.
  model::CoordinateBlock coordinates;
  model::properties::MoleculeProperties properties;
  // What the parse learnt: each fact is set only where the text wrote no
  // such atom or bond and no extension block followed it (which may change
  // what the facts describe). Later stages only clear or invert tags and
  // remove atoms, so `untagged` and `hydrogen_free` hold up to the stereo
  // finalisation; the chemistry stage clears `valences_known_valid`.
  hydrogens::ReadFacts facts{};
};

}  // namespace brevantis::smiles
