/*
 * Represents a choice of sanitization steps as a small bit-set value that can be combined, tested
 * and compared at compile time. Raw integers go through from_bits, which can refuse them, while
 * the named constants and operators build values directly without that check. SanitizeParams wraps
 * one such set as an option.
 */
#pragma once

#include <cstdint>
#include <expected>

#include "diagnostics/debug.hpp"
#include "sanitize/sanitize_errors.hpp"

namespace brevantis::sanitize {

// The steps a sanitization run selects, one bit each. The run tests only the
// twelve defined bits; `ALL` carries sixteen more, which it ignores.
struct SanitizeOperations {
  uint32_t bits = 0;

  // Only declared here, since the type is still incomplete inside its own body; the inline
  // constexpr definitions below the struct supply the values.
  static const SanitizeOperations NONE;
  static const SanitizeOperations CLEANUP;
  static const SanitizeOperations PROPERTIES;
  static const SanitizeOperations SYMM_RINGS;
  static const SanitizeOperations KEKULIZE;
  static const SanitizeOperations FIND_RADICALS;
  static const SanitizeOperations SET_AROMATICITY;
  static const SanitizeOperations SET_CONJUGATION;
  static const SanitizeOperations SET_HYBRIDIZATION;
  static const SanitizeOperations CLEANUP_CHIRALITY;
  static const SanitizeOperations ADJUST_HS;
  static const SanitizeOperations CLEANUP_ORGANOMETALLICS;
  static const SanitizeOperations CLEANUP_ATROPISOMERS;
  static const SanitizeOperations ALL;

  static constexpr uint32_t kDefinedBits = 0x0FFF;
  static constexpr uint32_t kAllBits = 0x0FFFFFFF;

  // Any combination of the defined bits, and `ALL` exactly; other values
  // are `InvalidOperations`.
  static std::expected<SanitizeOperations, SanitizeError> from_bits(uint32_t bits);

  // Needs every bit of op, so contains(NONE) is true for any set, while intersects(NONE) is false.
  constexpr bool contains(SanitizeOperations op) const { return (bits & op.bits) == op.bits; }
  constexpr bool intersects(SanitizeOperations op) const { return (bits & op.bits) != 0; }
  friend constexpr SanitizeOperations operator|(SanitizeOperations a, SanitizeOperations b) {
    return SanitizeOperations{a.bits | b.bits};
  }
  friend constexpr SanitizeOperations operator&(SanitizeOperations a, SanitizeOperations b) {
    return SanitizeOperations{a.bits & b.bits};
  }
  friend constexpr SanitizeOperations operator~(SanitizeOperations a) {
    // The mask keeps the result within the 28 bits of ALL, so ~ALL equals NONE. Undefined bits
    // still get set: ~CLEANUP is 0x0FFFFFFE, which from_bits would refuse, so use it to mask
    // another set, as in ALL & ~CLEANUP.
    return SanitizeOperations{~a.bits & kAllBits};
  }
  // Compares raw bits, so ALL differs from the union of the twelve steps (0x0FFF) although both
  // select the same steps.
  bool operator==(const SanitizeOperations&) const = default;
};

inline constexpr SanitizeOperations SanitizeOperations::NONE{0};
inline constexpr SanitizeOperations SanitizeOperations::CLEANUP{1};
inline constexpr SanitizeOperations SanitizeOperations::PROPERTIES{2};
inline constexpr SanitizeOperations SanitizeOperations::SYMM_RINGS{4};
inline constexpr SanitizeOperations SanitizeOperations::KEKULIZE{8};
inline constexpr SanitizeOperations SanitizeOperations::FIND_RADICALS{16};
inline constexpr SanitizeOperations SanitizeOperations::SET_AROMATICITY{32};
inline constexpr SanitizeOperations SanitizeOperations::SET_CONJUGATION{64};
inline constexpr SanitizeOperations SanitizeOperations::SET_HYBRIDIZATION{128};
inline constexpr SanitizeOperations SanitizeOperations::CLEANUP_CHIRALITY{256};
inline constexpr SanitizeOperations SanitizeOperations::ADJUST_HS{512};
inline constexpr SanitizeOperations SanitizeOperations::CLEANUP_ORGANOMETALLICS{1024};
inline constexpr SanitizeOperations SanitizeOperations::CLEANUP_ATROPISOMERS{2048};
// Must equal kAllBits exactly, the one value with undefined bits that from_bits accepts.
inline constexpr SanitizeOperations SanitizeOperations::ALL{SanitizeOperations::kAllBits};

void debug_fmt(DebugWriter& w, const SanitizeOperations& ops);

// The operations of the sanitize operation and of chemistry-problem
// detection; `ALL` unless the caller chose others.
struct SanitizeParams {
  SanitizeOperations operations = SanitizeOperations::ALL;
  bool operator==(const SanitizeParams&) const = default;
};

void debug_fmt(DebugWriter& w, const SanitizeParams& params);

}  // namespace brevantis::sanitize
