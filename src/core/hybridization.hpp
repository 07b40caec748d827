#pragma once

// Hybridization perception from bonds, lone pairs, chiral tags and
// conjugation.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "core/hybridization_errors.hpp"
#include "core/valence.hpp"
#include "model/topology.hpp"

namespace brevantis::core {

namespace hybridization {

// One value per atom; `conjugated` holds one flag per bond.
std::expected<std::vector<model::Hybridization>, HybridizationError> set_hybridization(
    valence::TopologyRef topology, const ValenceCache& valences, const std::vector<bool>& conjugated);

// Bonds plus lone pairs (plus radical electrons below an octet) of an atom.
std::expected<int32_t, HybridizationError> orbital_count(valence::TopologyRef topology,
                                                         const ValenceCache& valences, size_t atom);

}  // namespace hybridization

namespace sanitize {

// The SetHybridization step: reads the bonds' own conjugated flags.
std::expected<std::vector<model::Hybridization>, HybridizationError> set_hybridization_step(
    valence::TopologyRef topology, const ValenceCache& valences);

}  // namespace sanitize
}  // namespace brevantis::core
