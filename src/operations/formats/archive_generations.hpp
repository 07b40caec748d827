#pragma once

// The generations of archive bytes this module has written over time, told
// apart by their leading bytes, and the reading of each into an archive
// state with the companion checks its container calls for.

#include <cstdint>
#include <span>

#include "archive/payload.hpp"
#include "archive/state.hpp"

namespace brevantis::operations {

enum class ArchiveGeneration : uint8_t { LegacyPayload, BareRaw4, Format2, SectionedContainer };

ArchiveGeneration archive_generation(std::span<const uint8_t> bytes);

archive::ArchiveResult<archive::ArchiveState> read_archive_state(std::span<const uint8_t> bytes);

}  // namespace brevantis::operations
