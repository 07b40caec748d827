#pragma once

// The stereo assignment with cleaning, as the stereo finalisation of a parsed
// molecule runs it.

#include <expected>

#include "core/ring_info.hpp"
#include "core/valence_cache.hpp"
#include "model/coordinates.hpp"
#include "model/topology.hpp"
#include "smiles/finalize_stereo_errors.hpp"

namespace brevantis::smiles::finalize_stereo::detail {

// Replaces the topology by the assigned one; `conformer` may be null.
std::expected<void, SmilesStereoError> assign_stereochemistry_cleaning(model::TopologyBlock& topology,
                                                                       const core::ValenceCache& valences,
                                                                       const core::RingInfo& rings,
                                                                       const model::Conformer3D* conformer);

}  // namespace brevantis::smiles::finalize_stereo::detail
