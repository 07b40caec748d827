#pragma once

// The derived-state block (perceived state that travels with the molecule to
// save recomputing it) and the archive's self-description.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/records/ring.hpp"
#include "archive/records/value_codec.hpp"

namespace brevantis::archive::records {

struct ValenceRecord {
  std::vector<int32_t> explicit_valence;
  std::vector<int32_t> implicit_hydrogens;

  static constexpr std::string_view type_name = "ValenceRecord";
  static constexpr auto fields() {
    return std::tuple{field<&ValenceRecord::explicit_valence>(0), field<&ValenceRecord::implicit_hydrogens>(1)};
  }
  BV_RECORD_CODERS(ValenceRecord);
  // The optional form that the derived state holds.
  static void encode_wire(WireWriter& w, const std::optional<ValenceRecord>& slot);
  static Result<std::optional<ValenceRecord>> decode_wire(WireReader& rd);
  static Result<std::optional<ValenceRecord>> decode_storage(StorageReader& rd);
  bool operator==(const ValenceRecord&) const = default;
};

struct DerivedState {
  // Bit 0: the first ring slot is current; bit 2: the valence cache is.
  uint16_t validity = 0;
  std::optional<RingRecord> ring_info;
  std::optional<RingRecord> secondary_ring_info;
  std::optional<ValenceRecord> valence;

  static constexpr std::string_view type_name = "DerivedState";
  static constexpr auto fields() {
    return std::tuple{field<&DerivedState::validity>(0), field<&DerivedState::ring_info>(1),
                      field<&DerivedState::secondary_ring_info>(2), field<&DerivedState::valence>(3)};
  }
  BV_RECORD_CODERS(DerivedState);
  static Result<DerivedState> decode_wire_block(std::span<const uint8_t> bytes);
  static Result<DerivedState> decode_storage_block(std::span<const uint8_t> bytes);
  bool operator==(const DerivedState&) const = default;
};

inline constexpr std::string_view kWireCodec = "bv-wire-v1";
inline constexpr std::string_view kStorageCodec = "bv-storage-v1";

struct Metadata {
  std::string producer;
  std::string codec;
  uint16_t contract_major = 1;
  uint16_t contract_minor = 1;

  // What this module's writer states: its version and the wire codec.
  static Metadata for_writer(std::string_view producer);

  static constexpr std::string_view type_name = "Metadata";
  static constexpr auto fields() {
    return std::tuple{field<&Metadata::producer>(0), field<&Metadata::codec>(1),
                      field<&Metadata::contract_major>(2), field<&Metadata::contract_minor>(3)};
  }
  BV_RECORD_CODERS(Metadata);
  static Result<Metadata> decode_wire_block(std::span<const uint8_t> bytes);
  static Result<Metadata> decode_storage_block(std::span<const uint8_t> bytes);
  bool operator==(const Metadata&) const = default;
};

}  // namespace brevantis::archive::records
