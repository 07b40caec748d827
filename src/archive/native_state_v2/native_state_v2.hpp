#pragma once

// The NativeStateV2 payload: one flat little-endian encoding of a whole
// molecule state (topology with its adjacency rows, conformers, molecule
// properties and the derived part). It is read from bare "raw4" archives and
// from the canonical3 section of 1.3 containers, and is accepted only when
// encoding the decoded state gives the same bytes back, so the decoder and
// the encoder here are exact inverses.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "archive/payload.hpp"
#include "archive/state.hpp"
#include "model/properties/property_store.hpp"
#include "model/properties/property_value.hpp"
#include "model/substance_group.hpp"

namespace brevantis::archive::native_state_v2 {

// Decodes and validates the whole payload (without a leading 0x04).
ArchiveResult<ArchiveState> decode_state(std::span<const uint8_t> payload);

// The payload bytes of a state, or the first failure in write order.
ArchiveResult<std::vector<uint8_t>> encode_state(const ArchiveState& state);
ArchiveResult<std::vector<uint8_t>> encode_parts(const model::TopologyBlock& topology,
                                                 const model::CoordinateBlock& coordinates,
                                                 const model::properties::MoleculeProperties& properties,
                                                 const ArchiveDerived& derived);

using PropertyPairs = std::vector<std::pair<std::string, model::properties::PropertyValue>>;

ArchiveResult<std::vector<uint64_t>> read_index_list(PayloadReader& reader);
ArchiveResult<std::vector<model::properties::PropertyText>> read_text_list(PayloadReader& reader);
ArchiveResult<std::optional<uint64_t>> read_optional_u64(PayloadReader& reader);
ArchiveResult<std::optional<uint32_t>> read_optional_u32(PayloadReader& reader);
ArchiveResult<std::optional<model::properties::PropertyText>> read_optional_text(PayloadReader& reader);
ArchiveResult<model::properties::PropertyValue> read_property_value(PayloadReader& reader);
// Keys non-empty and distinct, in stored order.
ArchiveResult<PropertyPairs> read_property_store(PayloadReader& reader);
ArchiveResult<model::SubstanceGroup> read_substance_group(PayloadReader& reader);

// Appends a u32 count; above the element limit the failure is recorded.
void write_count(PayloadWriter& writer, uint64_t count);
void write_optional_text(PayloadWriter& writer, const std::optional<model::properties::PropertyText>& text);
void write_text_list(PayloadWriter& writer, const std::vector<model::properties::PropertyText>& texts);
void write_property_value(PayloadWriter& writer, const model::properties::PropertyValue& value);
void write_property_store(PayloadWriter& writer, const model::properties::PropertyStore& store);
void write_substance_group(PayloadWriter& writer, const model::SubstanceGroup& group);

}  // namespace brevantis::archive::native_state_v2
