#pragma once

// The staged mmCIF read turned into the flat tables of a structure.

#include <expected>

#include "bio/hierarchy.hpp"
#include "bio/mmcif/mmcif_errors.hpp"
#include "bio/mmcif/state.hpp"

namespace brevantis::bio::mmcif {

// Consumes the state; a failure is reported at stage Materialization.
std::expected<BioStructureParts, BioMmcifReadError> materialize_parts(MmcifReadState state);

}  // namespace brevantis::bio::mmcif
