#pragma once

// The oldest molecule bytes: one flat untagged record of a whole molecule,
// led by a payload version byte 1, 2 or 3 (2 adds a topology-trust byte,
// 3 lists the computed property names of every atom, bond and the molecule).
// Read only; it decodes into an archive state with an empty derived part.

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "archive/payload.hpp"
#include "archive/state.hpp"
#include "model/properties/property_value.hpp"

namespace brevantis::archive {

// How the payload stated the computed properties of one atom, bond or the
// molecule; a companion check that re-encodes the state needs it.
struct LegacyComputedRecord {
  std::string label;               // "raw3 atom 0", "raw3 bond 1", "raw3 molecule"
  std::vector<std::string> names;  // ascending by bytes; empty before version 3
  // The payload's own "__computedProps" value when the names replaced it.
  std::optional<model::properties::PropertyValue> saved;
  bool own_entry = false;
};

struct LegacyPayload {
  ArchiveState state;
  // One per atom, then one per bond, then the molecule's.
  std::vector<LegacyComputedRecord> computed;
};

ArchiveResult<LegacyPayload> read_legacy_payload(std::span<const uint8_t> payload);

}  // namespace brevantis::archive

namespace brevantis::archive {

// The state written back in the legacy layout of the given version, every
// count and index as 32 bits, with computed properties stated as `computed`
// (the records of the payload the state was read from) says the payload
// stated them. A 1.2 container's legacy payload must equal this encoding of
// its completed state.
ArchiveResult<std::vector<uint8_t>> encode_legacy_payload(const ArchiveState& state, uint8_t version,
                                                          std::span<const LegacyComputedRecord> computed);

}  // namespace brevantis::archive
