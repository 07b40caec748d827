/*
 * Builds the errors of batch calls and settles their worker count. Record failures flow through
 * `validate`, which drops them in Keep mode and otherwise has `validation_error_from_errors` box
 * them into one call error. Failures of the call itself take the same route through
 * `single_error`, as a list of one.
 */
#include "batch/error_mode.hpp"

#include <utility>

namespace brevantis::batch {

const Error* record_error_cause(const BatchRecordError& v) { return v.source ? &v.source->get() : nullptr; }

void record_error_debug(DebugWriter& w, const BatchRecordError& v) {
  debug_record(w, "BatchRecordError", "index", v.index, "operation", v.operation, "message", v.text, "source",
               v.source);
}

BatchValidationError validation_error_from_errors(std::vector<BatchError> record_errors) {
  std::string suffix;
  // The suffix is built before the loop below moves the records out, while the first one still
  // holds its text.
  if (!record_errors.empty()) {
    suffix = "; first error at " + record_errors.front().operation + ": " + record_errors.front().text;
  }
  const size_t count = record_errors.size();
  std::vector<Box<BatchRecordError>> boxed;
  boxed.reserve(count);
  for (auto& e : record_errors) boxed.emplace_back(std::move(e));
  return BatchValidationError(count, std::move(boxed), std::move(suffix));
}

BatchValidationError single_error(std::string_view operation, std::string message,
                                  std::optional<SharedError> source) {
  std::vector<BatchError> one;
  one.emplace_back(0, std::string(operation), std::move(message), std::move(source));
  return validation_error_from_errors(std::move(one));
}

std::optional<BatchValidationError> validate(std::vector<BatchError> record_errors, BatchErrorMode mode) {
  if (mode == BatchErrorMode::Keep || record_errors.empty()) return std::nullopt;
  return validation_error_from_errors(std::move(record_errors));
}

std::expected<uint64_t, BatchValidationError> resolve_jobs(std::optional<uint64_t> call,
                                                           std::optional<uint64_t> batch) {
  // A call's explicit 0 is not replaced by the batch's value: call 0 with batch 4 is an error,
  // while an unset call gives 4.
  const uint64_t jobs = call ? *call : batch.value_or(1);
  if (jobs == 0) return std::unexpected(single_error("n_jobs", std::string(kZeroJobs)));
  return jobs;
}

}  // namespace brevantis::batch
