#pragma once

// The canonical-state companion of 1.2 containers: what the legacy payload
// cannot hold exactly (typed properties with their computed marks, temporary
// flags, residue records, template attachments, conformers, bracket and
// crossing-bond geometry, stereo write ids, typed SDF rows, the conformer
// order), applied on top of the state read from the legacy payload, with the
// counts it depends on repeated and checked.

#include <cstdint>
#include <span>

#include "archive/payload.hpp"
#include "archive/state.hpp"

namespace brevantis::archive {

// Section versions 1 and 2 (2 adds the source conformer order). The state
// is changed as the payload is read; on failure the caller drops it.
ArchiveResult<void> apply_canonical_state(std::span<const uint8_t> payload, uint16_t version,
                                          ArchiveState& state);

}  // namespace brevantis::archive
