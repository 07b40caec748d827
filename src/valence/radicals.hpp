#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "valence/radicals_errors.hpp"
#include "valence/valence.hpp"

namespace brevantis::valence {

// The number of unpaired electrons of every atom, by atom id. Only atoms that
// take no implicit hydrogens (and are not dummies) are assigned: their
// electrons not used in bonds, charge and an octet (a duet for H and He) are
// radicals. Other atoms keep their current count. The topology is not changed.
std::expected<std::vector<uint8_t>, RadicalError> assign_radicals(TopologyRef topology);

}  // namespace brevantis::valence
