#pragma once

// The generations of archive bytes this module has written over time, told
// apart by their leading bytes, and the reading of each into an archive
// state. Format 2 is decoded; the sectioned 1.x container is checked up to
// its payloads; the bare NativeStateV2 form and the legacy raw payload are
// recognised and refused.

#include <cstdint>
#include <span>

#include "archive/payload.hpp"
#include "archive/state.hpp"

namespace brevantis::operations {

enum class ArchiveGeneration : uint8_t { LegacyPayload, BareRaw4, Format2, SectionedContainer };

ArchiveGeneration archive_generation(std::span<const uint8_t> bytes);

archive::ArchiveResult<archive::ArchiveState> read_archive_state(std::span<const uint8_t> bytes);

}  // namespace brevantis::operations
