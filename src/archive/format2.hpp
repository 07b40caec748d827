#pragma once

// Archive format 2: the sectioned container under its own magic holding
// three blocks, one record each: metadata, the molecule state and the
// derived state. The only generation this system writes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "archive/payload.hpp"
#include "archive/records/derived_state.hpp"
#include "archive/records/molecule_state.hpp"
#include "archive/state.hpp"

namespace brevantis::archive {

inline constexpr uint64_t kFormat2ByteLimit = 0x10000000;
inline constexpr std::string_view kProducerVersion = "0.5.1-rc.4";

// Reads the whole input, whose first 8 bytes are the format-2 magic.
ArchiveResult<ArchiveState> read_archive2(std::span<const uint8_t> input);

// The two decoded records as a checked archive state.
ArchiveResult<ArchiveState> state_from_archive2(records::MoleculeState state, records::DerivedState derived);

ArchiveResult<model::Atom> atom_from_record(size_t position, records::AtomRecord record);
ArchiveResult<model::Bond> bond_from_record(size_t position, records::BondRecord record);
ArchiveResult<model::SubstanceGroup> substance_group_from_record(records::SGroup record);
ArchiveResult<std::vector<model::StereoGroup>> stereo_groups_from_records(std::vector<records::StereoRecord> records);
model::properties::PropertyValue property_value_from_record(records::Value value);

// The writer's view of one molecule; nothing is copied or changed.
struct ArchiveWriteInput {
  const model::TopologyBlock& topology;
  const model::CoordinateBlock& coordinates;
  const model::properties::MoleculeProperties& properties;
  const rings::RingInfo* ring_info_a = nullptr;
  const rings::RingInfo* ring_info_b = nullptr;
  const valence::ValenceCache* valence_cache = nullptr;
  uint16_t validity = 0;
  bool legacy_flag_3 = false;
  bool legacy_flag_4 = false;
};

ArchiveResult<std::vector<uint8_t>> write_archive2(const ArchiveWriteInput& input);

// Whether a molecule of these counts is past the rows an archive holds, which
// `write_archive2` refuses before building any record.
inline bool past_row_limit(size_t atom_count, size_t bond_count) {
  return atom_count > kMaxElements || bond_count > kMaxElements;
}

}  // namespace brevantis::archive
