/*
 * Gives each sanitization step a single-bit value and converts it to its name or back from its
 * bits. Both conversions are constexpr, and the names are views of string literals, so they never
 * dangle.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brevantis::sanitize {

// One step of sanitization; its value is the step's operation bit, 0 none.
enum class SanitizeStage : uint32_t {
  None = 0,
  Cleanup = 1,
  Properties = 2,
  SymmRings = 4,
  Kekulize = 8,
  FindRadicals = 16,
  SetAromaticity = 32,
  SetConjugation = 64,
  SetHybridization = 128,
  CleanupChirality = 256,
  AdjustHs = 512,
  CleanupOrganometallics = 1024,
  CleanupAtropisomers = 2048,
};

// A value that matches no enumerator, such as a cast 3, falls past the switch and also reads
// "None".
constexpr std::string_view enum_name(SanitizeStage s) {
  switch (s) {
    case SanitizeStage::None:
      return "None";
    case SanitizeStage::Cleanup:
      return "Cleanup";
    case SanitizeStage::Properties:
      return "Properties";
    case SanitizeStage::SymmRings:
      return "SymmRings";
    case SanitizeStage::Kekulize:
      return "Kekulize";
    case SanitizeStage::FindRadicals:
      return "FindRadicals";
    case SanitizeStage::SetAromaticity:
      return "SetAromaticity";
    case SanitizeStage::SetConjugation:
      return "SetConjugation";
    case SanitizeStage::SetHybridization:
      return "SetHybridization";
    case SanitizeStage::CleanupChirality:
      return "CleanupChirality";
    case SanitizeStage::AdjustHs:
      return "AdjustHs";
    case SanitizeStage::CleanupOrganometallics:
      return "CleanupOrganometallics";
    case SanitizeStage::CleanupAtropisomers:
      return "CleanupAtropisomers";
  }
  return "None";
}

// The stage whose value is `bits`; none for a combination or an unknown bit.
constexpr std::optional<SanitizeStage> sanitize_stage_from_bits(uint32_t bits) {
  if (bits == 0) return SanitizeStage::None;
  // A single bit shares nothing with the number below it: 6 & 5 is 4, so 6 is refused, while 8 & 7
  // is 0. The bound refuses 4096, a single bit with no stage; it must rise with a new highest
  // stage.
  if (bits > 2048 || (bits & (bits - 1)) != 0) return std::nullopt;
  return static_cast<SanitizeStage>(bits);
}

}  // namespace brevantis::sanitize
