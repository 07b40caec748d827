#pragma once

// The stereo assignment with cleaning, as the stereo finalisation of a parsed
// molecule runs it.

#include <expected>
#include <optional>

#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"
#include "model/coordinates.hpp"
#include "model/topology.hpp"
#include "smiles/finalize_stereo_errors.hpp"
#include "stereo/legacy_stereo/legacy_stereo_records.hpp"

namespace brevantis::smiles::finalize_stereo::detail {

// Assigns in place; the ring information the assignment also reports is
// left to the caller to recompute, and the valences it recomputes are
// written into `valences`. On failure the topology may be partly changed.
// `families` are symmetrized rings of the same graph, or null.
std::expected<void, SmilesStereoError> assign_stereochemistry_cleaning(
    model::TopologyBlock& topology, valence::ValenceCache& valences, const rings::RingInfo& rings,
    std::optional<stereo::ConformerRef> conformer, const rings::RingInfo* families);

}  // namespace brevantis::smiles::finalize_stereo::detail
