#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "sanitize/cleanup_errors.hpp"
#include "valence/valence.hpp"

namespace brevantis::sanitize::cleanup {

// Canonical ranks of every atom, which order the atoms the organometallic
// clean-up visits and break ties between metals.
std::expected<std::vector<int64_t>, CleanupRankError> canonical_ranks(
    valence::TopologyRef topology, std::span<const model::StereoGroup> stereo_groups);

}  // namespace brevantis::sanitize::cleanup
