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
  // The parse vouches that the lenient valence table of `topology` is
  // computed without failure: every bond order it makes has a defined
  // valence, and every atom it read has a valence list. Left false where an
  // extension block may have changed what the table reads.
  bool lenient_table_succeeds = false;
  // The parse vouches that no atom carries a chiral tag: the text wrote none
  // and no extension block followed it. Later stages only clear or invert
  // tags, so the word holds up to the stereo finalisation.
  bool untagged = false;
  // The parse vouches that no atom is a hydrogen: the text wrote none and
  // no extension block followed it. Later stages only remove atoms, so the
  // word holds up to the stereo finalisation.
  bool hydrogen_free = false;
};

}  // namespace brevantis::smiles
