/*
 * Describes a stereo group by a table of tagged members, from which the generic record coder
 * derives writing, reading and the check for missing entries. The fields are required, so an
 * absent id still has its entry: tag 0xC0, then 0x80.
 */
#pragma once

// One enhanced-stereo group as archived.

#include <cstdint>
#include <optional>
#include <vector>

#include "archive/records/value_codec.hpp"

namespace brevantis::archive::records {

enum class StereoGroupKindRecord : uint8_t { Absolute = 0, Or, And };

template <>
struct EnumRecordTraits<StereoGroupKindRecord> {
  static constexpr std::string_view name = "StereoGroupKindRecord";
  // Covers Absolute to And, 0 to 2; reading refuses 3, but writing does not consult this bound.
  static constexpr bool valid(uint8_t v) { return v < 3; }
};

struct StereoRecord {
  std::optional<uint32_t> id;
  uint32_t write_id = 0;
  StereoGroupKindRecord kind = StereoGroupKindRecord::Absolute;
  std::vector<uint64_t> atoms;
  std::vector<uint64_t> bonds;

  static constexpr std::string_view type_name = "StereoRecord";
  static constexpr auto fields() {
    return std::tuple{field<&StereoRecord::id>(0), field<&StereoRecord::write_id>(1), field<&StereoRecord::kind>(2),
                      field<&StereoRecord::atoms>(3), field<&StereoRecord::bonds>(4)};
  }
  BV_RECORD_CODERS(StereoRecord);
  bool operator==(const StereoRecord&) const = default;
};

}  // namespace brevantis::archive::records
