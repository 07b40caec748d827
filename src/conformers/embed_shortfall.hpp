#pragma once

// Why a generation run stored fewer conformers than it was asked for,
// beyond those pruning dropped as duplicates, told in one line for callers
// that return no parameter record with the counters.

#include <cstdint>
#include <optional>
#include <string>

#include "conformers/run_records.hpp"

namespace brevantis::conformers {

struct EmbedShortfall {
  enum Kind : uint8_t {
    AttemptsFailed,  // some conformers' every iteration failed
    TimedOut,        // the time limit ended the run
    BoundsRefused,   // the bounds did not smooth, so nothing was tried
  };
  Kind kind = AttemptsFailed;
  uint32_t requested = 0;
  uint32_t failed = 0;  // conformers whose attempts failed
  // The cause of the last failed iteration of the last of them in
  // conformer order; none when the deadline stopped it before one failed.
  std::optional<EmbeddingFailureCause> last_cause;

  bool operator==(const EmbedShortfall&) const = default;
};

// The cause's name, as the counters are named ("Refinement").
const char* failure_cause_name(EmbeddingFailureCause cause);
// What went wrong in an iteration that failed for the cause.
const char* failure_cause_text(EmbeddingFailureCause cause);

// "1 of 1 conformers could not be embedded; the last attempt ended at
// Refinement: ..." with the cause that ended the last failed attempt.
std::string shortfall_text(const EmbedShortfall& shortfall);

}  // namespace brevantis::conformers
