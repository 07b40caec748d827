#pragma once

// Bond-order codes as the InChI adapter sees them: their names in the
// adapter's error texts and what each adds to the explicit valence of an end
// atom.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brevantis::inchi {

// The codes are the model's bond-order codes.
enum class AdapterBondOrder : uint8_t {
  Unspecified = 0,
  Single,
  Double,
  Triple,
  Quadruple,
  Quintuple,
  Hextuple,
  OneAndAHalf,
  TwoAndAHalf,
  ThreeAndAHalf,
  FourAndAHalf,
  FiveAndAHalf,
  Aromatic,
  Ionic,
  Hydrogen,
  ThreeCenter,
  DativeOne,
  Dative,
  DativeL,
  DativeR,
  Other,
  Zero,
};

inline constexpr std::array<std::string_view, 22> kAdapterBondOrderNames{
    "Unspecified", "Single",      "Double",      "Triple",        "Quadruple",    "Quintuple",
    "Hextuple",    "OneAndAHalf", "TwoAndAHalf", "ThreeAndAHalf", "FourAndAHalf", "FiveAndAHalf",
    "Aromatic",    "Ionic",       "Hydrogen",    "ThreeCenter",   "DativeOne",    "Dative",
    "DativeL",     "DativeR",     "Other",       "Zero"};

// Codes beyond the table print as "Other"; the graph never holds them.
constexpr std::string_view enum_name(AdapterBondOrder o) {
  const auto code = static_cast<uint8_t>(o);
  return code < kAdapterBondOrderNames.size() ? kAdapterBondOrderNames[code] : "Other";
}

inline constexpr uint8_t kSingle = 1;
inline constexpr uint8_t kDouble = 2;
inline constexpr uint8_t kTriple = 3;
inline constexpr uint8_t kAromatic = 12;

// What a bond of `order` adds to the valence of one end; nothing for the
// codes whose contribution is undefined (three-centre, the directed dative
// codes and "other").
constexpr std::optional<double> valence_contribution(uint8_t order, bool at_end) {
  switch (static_cast<AdapterBondOrder>(order)) {
    case AdapterBondOrder::Unspecified:
    case AdapterBondOrder::Ionic:
    case AdapterBondOrder::Hydrogen:
    case AdapterBondOrder::Zero:
      return 0.0;
    case AdapterBondOrder::Single:
      return 1.0;
    case AdapterBondOrder::Double:
      return 2.0;
    case AdapterBondOrder::Triple:
      return 3.0;
    case AdapterBondOrder::Quadruple:
      return 4.0;
    case AdapterBondOrder::Quintuple:
      return 5.0;
    case AdapterBondOrder::Hextuple:
      return 6.0;
    case AdapterBondOrder::OneAndAHalf:
    case AdapterBondOrder::Aromatic:
      return 1.5;
    case AdapterBondOrder::TwoAndAHalf:
      return 2.5;
    case AdapterBondOrder::ThreeAndAHalf:
      return 3.5;
    case AdapterBondOrder::FourAndAHalf:
      return 4.5;
    case AdapterBondOrder::FiveAndAHalf:
      return 5.5;
    case AdapterBondOrder::DativeOne:
    case AdapterBondOrder::Dative:
      return at_end ? 1.0 : 0.0;
    default:
      return std::nullopt;
  }
}

}  // namespace brevantis::inchi
