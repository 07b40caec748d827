#pragma once

#include <cstdint>
#include <string_view>

namespace brevantis::formats::mol_read {

enum class SdfCoordinateMode : uint8_t { Preserve = 0, Require2D, Require3D };
constexpr std::string_view enum_name(SdfCoordinateMode m) {
  constexpr std::string_view names[] = {"Preserve", "Require2D", "Require3D"};
  return names[static_cast<uint8_t>(m)];
}

// Options of MOL and SDF reading; the defaults are part of the interface.
// The line readers see only `strict_parsing`.
struct SdfReadParams {
  bool sanitize = true;
  bool remove_hs = true;
  bool strict_parsing = true;
  bool expand_attachment_points = false;
  bool process_property_lists = true;
  SdfCoordinateMode coordinate_mode = SdfCoordinateMode::Preserve;

  bool operator==(const SdfReadParams&) const = default;
};

}  // namespace brevantis::formats::mol_read
