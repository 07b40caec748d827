#pragma once

// Bond-order codes as the InChI adapter sees them: their names in the
// adapter's error texts and what each adds to the explicit valence of an end
// atom.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "model/bond_order_values.hpp"

namespace brevantis::inchi {

// The model's bond-order codes, under the names the adapter's error texts
// give them.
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

static_assert(kAdapterBondOrderNames.size() == model::kBondOrderNames.size());

inline constexpr uint8_t kSingle = static_cast<uint8_t>(model::BondOrder::Single);
inline constexpr uint8_t kDouble = static_cast<uint8_t>(model::BondOrder::Double);
inline constexpr uint8_t kTriple = static_cast<uint8_t>(model::BondOrder::Triple);
inline constexpr uint8_t kAromatic = static_cast<uint8_t>(model::BondOrder::Aromatic);

// What a bond of `order` adds to the valence of one end; nothing for the
// codes whose contribution is undefined (three-centre, the directed dative
// codes and "other").
constexpr std::optional<double> valence_contribution(uint8_t order, bool at_end) {
  return model::bond_valence_contribution(static_cast<model::BondOrder>(order), at_end);
}

}  // namespace brevantis::inchi
