#pragma once

// What a run of a reaction is given besides the reaction: the reactants as
// it sees them, its limits and the coordinates to carry.

#include <cstdint>
#include <optional>
#include <vector>

#include "model/coordinates.hpp"
#include "model/topology.hpp"
#include "reactions/params.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::reactions::run {

using reactions::ReactionCoordinateSelection;
using reactions::ReactionRunParams;

// One reactant as a run reads it; borrowed. Ring information and valences
// are used when the molecule already holds them.
struct ReactantView {
  const model::TopologyBlock* topology = nullptr;
  const model::CoordinateBlock* coordinates = nullptr;
  const rings::RingInfo* ring_info = nullptr;
  const valence::ValenceCache* valences = nullptr;

  size_t atom_count() const { return topology->atom_count(); }
};

}  // namespace brevantis::reactions::run
