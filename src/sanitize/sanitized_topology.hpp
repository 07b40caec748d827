#pragma once
// Sanitization for a caller that keeps only the sanitized topology.

#include <cstdint>
#include <expected>

#include "kekulize/kekulize.hpp"
#include "model/topology.hpp"
#include "sanitize/sanitize_errors.hpp"

namespace brevantis::sanitize {

// The topology `sanitize_mol` gives, with the same errors in the same order.
// When `operations` selects no step beyond the two clean-ups, the valence
// table (which only the outcome would hold) is computed only where it might
// fail.
std::expected<model::TopologyBlock, SanitizeError> sanitized_topology(
    model::TopologyBlock topology, uint32_t operations, kekulize::QueryBonds query_bonds = std::nullopt);

}  // namespace brevantis::sanitize
