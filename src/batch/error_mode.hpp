#pragma once

// What every batch call shares: the error modes, the record and call
// failures built from them, and the rules that resolve a call's worker count,
// progress display and error mode from its own settings and its source batch.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_errors.hpp"

namespace brevantis::batch {

// Kept failures of one input each; the failure of a whole call.
using BatchError = BatchRecordError;

enum class BatchErrorMode : uint8_t { Strict = 0, Keep = 1 };

// The call's failure for the failures of its records, in input order:
// counted, with the first one quoted in the suffix.
BatchValidationError validation_error_from_errors(std::vector<BatchError> record_errors);
// One failure the batch layer raises for the call as a whole (index 0).
BatchValidationError single_error(std::string_view operation, std::string message,
                                  std::optional<SharedError> source = std::nullopt);

// Strict with at least one failure: the call's failure; otherwise none.
std::optional<BatchValidationError> validate(std::vector<BatchError> record_errors, BatchErrorMode mode);

inline constexpr std::string_view kZeroJobs = "n_jobs must be >= 1";

// The call's worker count if set, else the batch's, else 1; 0 is refused.
std::expected<uint64_t, BatchValidationError> resolve_jobs(std::optional<uint64_t> call,
                                                           std::optional<uint64_t> batch);
// The call's setting if set, else the batch's, else off.
inline bool resolve_progress(std::optional<bool> call, std::optional<bool> batch) {
  return call.value_or(batch.value_or(false));
}
inline BatchErrorMode resolve_mode(std::optional<BatchErrorMode> call, BatchErrorMode batch) {
  return call.value_or(batch);
}

}  // namespace brevantis::batch
