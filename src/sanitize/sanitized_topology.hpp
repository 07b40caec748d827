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

// `sanitized_topology` that also tells, in `cleanup_settled`, whether the
// topology is one both clean-ups leave as it is without error: true only
// when the standard rules ran, with no step beyond the two clean-ups, no
// clean-up changed anything and the organometallic rules have nothing to
// look at.
std::expected<model::TopologyBlock, SanitizeError> sanitized_topology(model::TopologyBlock topology,
                                                                      uint32_t operations,
                                                                      kekulize::QueryBonds query_bonds,
                                                                      bool& cleanup_settled);

}  // namespace brevantis::sanitize
