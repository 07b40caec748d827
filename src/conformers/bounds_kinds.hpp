#pragma once

// The small enumerations that bounds-matrix errors carry.

#include <cstdint>
#include <string_view>

namespace brevantis::conformers {

enum class BoundsAxis : uint8_t { Row = 0, Column };
enum class BoundKind : uint8_t { Upper = 0, Lower };

constexpr std::string_view enum_name(BoundsAxis a) { return a == BoundsAxis::Row ? "Row" : "Column"; }
constexpr std::string_view enum_name(BoundKind k) { return k == BoundKind::Upper ? "Upper" : "Lower"; }

}  // namespace brevantis::conformers
