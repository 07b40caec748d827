#pragma once

// Ring stereo is written as a relation: canonical output writes one form
// for a molecule and its mirror image. The ranks that choose the walk see
// the absolute configurations, though, so where the mirror image ranks its
// atoms otherwise (cages whose centres only relate to one another) the two
// would be written as two texts, each reading back as the other. Writing
// both and keeping the lesser text gives one.

#include <optional>

#include "model/topology.hpp"

namespace brevantis::smiles::writer {

// Whether every configuration of the molecule is ring stereo of tetrahedral
// centres: tagged atoms all carry their ring-stereo partners, and no bond
// holds stereo. Groups may hold such centres: inverting every centre keeps
// each group's members and how they relate, so the mirror image reads as
// the same molecule with the same groups.
bool only_ring_stereo(const model::TopologyBlock& topology);

// The molecule with every tetrahedral centre inverted.
model::TopologyBlock mirrored(const model::TopologyBlock& topology);

}  // namespace brevantis::smiles::writer
