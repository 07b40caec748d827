#pragma once

// The wedging step of the CX-SMARTS block: the bond marks that depict the
// query's tetrahedral centres and atropisomer axes, chosen on the query's
// carrier by the same selection the molecule writers use. The wedge field
// and the stereo groups read the marks.

#include <expected>

#include "model/source_ring_info.hpp"
#include "model/topology.hpp"
#include "smarts/smarts_errors.hpp"
#include "stereo/atropisomer/atropisomer_detect.hpp"
#include "stereo/atropisomer/wedge_state.hpp"

namespace brevantis::smarts {

// The marks of every stereo element, or of the atropisomer axes alone when
// `atropisomer_only`; the axes' marks are set on `carrier`. The rings are
// the query's own when it holds them, else perceived when a centre or axis
// needs them. `conformer` is the one the block writes, or none.
std::expected<stereo::atropisomer::WedgeMap, SmartsWriteError> wedge_query_carrier(
    model::TopologyBlock& carrier, const model::SourceRingInfo& query_rings,
    const stereo::atropisomer::ConformerChoice& conformer, bool atropisomer_only);

}  // namespace brevantis::smarts
