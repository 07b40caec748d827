/*
 * Binds the molecule's field table to the generic record coders, in one pair for bare entries and
 * another for whole blocks.
 */
#include "archive/records/molecule_state.hpp"

namespace brevantis::archive::records {

void MoleculeState::encode_wire(WireWriter& w, const MoleculeState& state) { write_record_fields(w, state); }

// The caller has already consumed the map header and passes its count as entries; encode_wire
// likewise leaves the header to its caller.
Result<MoleculeState> MoleculeState::decode_wire(WireReader& rd, uint64_t entries) {
  return read_record<MoleculeState>(rd, entries);
}

Result<MoleculeState> MoleculeState::decode_storage(StorageReader& rd, uint64_t entries) {
  return read_record<MoleculeState>(rd, entries);
}

Bytes MoleculeState::encode_block(const MoleculeState& state) { return encode_wire_block(state); }

Result<MoleculeState> MoleculeState::decode_wire_block(std::span<const uint8_t> bytes) {
  return records::decode_wire_block<MoleculeState>(bytes);
}

Result<MoleculeState> MoleculeState::decode_storage_block(std::span<const uint8_t> bytes) {
  return records::decode_storage_block<MoleculeState>(bytes);
}

}  // namespace brevantis::archive::records
