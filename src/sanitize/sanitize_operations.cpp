/*
 * Turns raw step bits into a checked SanitizeOperations and writes the two option types for debug
 * output.
 */
#include "sanitize/sanitize_operations.hpp"

namespace brevantis::sanitize {

std::expected<SanitizeOperations, SanitizeError> SanitizeOperations::from_bits(uint32_t bits) {
  // ALL needs its own test because it carries undefined bits; 0x1001 fails, reporting 0x1000.
  if (bits == kAllBits || (bits & ~kDefinedBits) == 0) return SanitizeOperations{bits};
  return std::unexpected(SanitizeError::InvalidOperations{bits, bits & ~kDefinedBits});
}

void debug_fmt(DebugWriter& w, const SanitizeOperations& ops) {
  debug_record(w, "SanitizeOperations", "bits", ops.bits);
}

void debug_fmt(DebugWriter& w, const SanitizeParams& params) {
  debug_record(w, "SanitizeParams", "operations", params.operations);
}

}  // namespace brevantis::sanitize
