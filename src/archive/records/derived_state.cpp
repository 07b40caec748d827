/*
 * Forwards the coders of the valence cache, the derived-state block and the metadata to the shared
 * record templates, handing on the first decoding error in place of a partly filled value.
 */
#include "archive/records/derived_state.hpp"

namespace brevantis::archive::records {

BV_RECORD_CODERS_DEFINE(ValenceRecord)
BV_RECORD_CODERS_DEFINE(DerivedState)
BV_RECORD_CODERS_DEFINE(Metadata)

void ValenceRecord::encode_wire(WireWriter& w, const std::optional<ValenceRecord>& slot) {
  Codec<std::optional<ValenceRecord>>::write(w, slot);
}

// The outer Result reports failure, while an empty inner optional is a successful read of an
// absent slot, so callers test both.
Result<std::optional<ValenceRecord>> ValenceRecord::decode_wire(WireReader& rd) {
  std::optional<ValenceRecord> out;
  if (auto e = Codec<std::optional<ValenceRecord>>::read_wire(rd, out); !e) {
    return std::unexpected(std::move(e).error());
  }
  return out;
}

Result<std::optional<ValenceRecord>> ValenceRecord::decode_storage(StorageReader& rd) {
  std::optional<ValenceRecord> out;
  if (auto e = Codec<std::optional<ValenceRecord>>::read_storage(rd, out); !e) {
    return std::unexpected(std::move(e).error());
  }
  return out;
}

Result<DerivedState> DerivedState::decode_wire_block(std::span<const uint8_t> bytes) {
  // The records:: qualifier is needed, because the bare name would find this member and not the
  // template.
  return records::decode_wire_block<DerivedState>(bytes);
}

Result<DerivedState> DerivedState::decode_storage_block(std::span<const uint8_t> bytes) {
  return records::decode_storage_block<DerivedState>(bytes);
}

Metadata Metadata::for_writer(std::string_view producer) {
  // The braces follow declaration order, so the last two numbers are contract_major and
  // contract_minor.
  return Metadata{std::string(producer), std::string(kWireCodec), 1, 1};
}

Result<Metadata> Metadata::decode_wire_block(std::span<const uint8_t> bytes) {
  return records::decode_wire_block<Metadata>(bytes);
}

Result<Metadata> Metadata::decode_storage_block(std::span<const uint8_t> bytes) {
  return records::decode_storage_block<Metadata>(bytes);
}

}  // namespace brevantis::archive::records
