#pragma once

// A proof, where one is cheap to find, that atoms the refinement left tied
// are images of each other under symmetries of the graph.

#include <cstdint>
#include <span>

#include "canon/canon_atom.hpp"

namespace brevantis::canon {

// Whether every class of tied atoms (the flagged atoms sharing a value of
// `classes`, one per atom) lies in one orbit of permutations that keep the
// neighbour runs and which atoms are in rings. Such a permutation maps each
// atom's ring-symmetry lists onto equal ones, so the lists cannot tell a
// class apart. False when no proof turned up within a few searches, each
// bounded by a small multiple of the graph's size; a false answer claims
// nothing.
bool tied_classes_are_orbits(const CanonGraph& graph, std::span<const int32_t> classes,
                             std::span<const uint8_t> tied);

}  // namespace brevantis::canon
