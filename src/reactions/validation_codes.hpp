#pragma once

// The classification of a validation finding: its severity and its kind,
// in the order the validator looks for them.

#include <cstdint>

namespace brevantis::reactions {

enum class ReactionValidationSeverity : uint8_t { Warning = 0, Error };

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

}  // namespace brevantis::reactions
