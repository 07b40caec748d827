/*
 * Defines two byte-sized enums and compile-time lookups from their values to names. The name of a
 * kind is found by its numeric value, so the enum and the name table have to change together.
 */
#pragma once

// The classification of a validation finding: its severity and its kind,
// in the order the validator looks for them.

#include <array>
#include <cstdint>
#include <string_view>

namespace brevantis::reactions {

enum class ReactionValidationSeverity : uint8_t { Warning = 0, Error };
constexpr std::string_view enum_name(ReactionValidationSeverity s) {
  return s == ReactionValidationSeverity::Warning ? "Warning" : "Error";
}

enum class ReactionValidationIssueKind : uint8_t {
  MissingReactants = 0,
  MissingProducts,
  DuplicateReactantMap,
  UnmappedReactant,
  DuplicateProductMap,
  MissingProductMapReactant,
  UnmappedProduct,
  UnmappedReactantMaps,
  MultipleCharge,
  MultipleHydrogenCount,
  MultipleMass,
  MultipleIsotope,
};
constexpr std::string_view enum_name(ReactionValidationIssueKind k) {
  // Position is the link to the enum: DuplicateProductMap has the value 4 and takes the fifth
  // name. A new kind needs its name at the matching place and a larger array size, otherwise the
  // lookup gives a wrong name or reads past the end.
  constexpr std::array<std::string_view, 12> names{
      "MissingReactants",          "MissingProducts", "DuplicateReactantMap", "UnmappedReactant",
      "DuplicateProductMap",       "MissingProductMapReactant", "UnmappedProduct", "UnmappedReactantMaps",
      "MultipleCharge",            "MultipleHydrogenCount", "MultipleMass", "MultipleIsotope"};
  return names[static_cast<uint8_t>(k)];
}

}  // namespace brevantis::reactions
