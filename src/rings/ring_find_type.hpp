#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brevantis::rings {

// The method that produced a ring information's ring lists. Consumers that
// need smallest rings accept `Sssr` and `SymmetrizedSssr` (code 2 or more).
enum class RingFindType : uint8_t { Other = 0, Fast = 1, Sssr = 2, SymmetrizedSssr = 3 };

inline constexpr std::array<std::string_view, 4> kRingFindTypeNames{"Other", "Fast", "Sssr",
                                                                    "SymmetrizedSssr"};

constexpr std::string_view enum_name(RingFindType t) {
  const auto code = static_cast<uint8_t>(t);
  return code < kRingFindTypeNames.size() ? kRingFindTypeNames[code] : std::string_view("Unknown");
}

constexpr uint8_t ring_find_type_code(RingFindType t) { return static_cast<uint8_t>(t); }

constexpr std::optional<RingFindType> ring_find_type_from_code(uint8_t code) {
  if (code > 3) return std::nullopt;
  return static_cast<RingFindType>(code);
}

// True for the find types whose rings are smallest rings.
constexpr bool has_smallest_rings(RingFindType t) { return static_cast<uint8_t>(t) >= 2; }

}  // namespace brevantis::rings
