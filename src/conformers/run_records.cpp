/*
 * Keeps the records of an embedding run: the settings its attempts share, the failure counts per
 * cause, and the points held by the coordinate map. Counters must be sized by
 * `reset_failure_counters` before a tracked failure is recorded.
 */
#include "conformers/run_records.hpp"

namespace brevantis::conformers {

namespace {
// Concurrent runs of different molecules serialise their counting on it.
std::mutex g_failure_lock;
}  // namespace

const AttemptSettings& EmbedRunState::attempt_settings(const EmbedParams& params, uint64_t points) {
  // The first call decides: later calls get the stored settings even if their arguments differ.
  // With `max_iterations` 0, 25 points give 250 iterations.
  std::call_once(once_, [&] {
    settings_.max_iterations =
        params.max_iterations != 0 ? params.max_iterations : static_cast<uint32_t>(10 * points);
    settings_.basin_thresh = params.use_random_coords ? kRandomStartBasin : params.basin_thresh;
    computed_ = true;
  });
  return settings_;
}

std::optional<AttemptSettings> EmbedRunState::computed_settings() const {
  if (!computed_) return std::nullopt;
  return settings_;
}

namespace generation {

using E = ConformerGenerationError;

std::expected<void, ConformerGenerationError> record_failure(bool track_failures, EmbedRunState& run,
                                                             EmbeddingFailureCause cause) {
  if (!track_failures) return {};
  // The process-wide lock is taken before the run's own; taking them in the opposite order
  // elsewhere could deadlock.
  std::scoped_lock outer(g_failure_lock);
  std::scoped_lock inner(run.lock);
  const auto index = static_cast<size_t>(cause);
  if (index >= run.failures.size()) {
    return std::unexpected(E{E::Input{"embedding failure vector is not initialized"}});
  }
  run.failures[index] += 1;  // unsigned: wraps at 2^32
  return {};
}

void reset_failure_counters(EmbedParams& params) {
  std::scoped_lock outer(g_failure_lock);
  params.failures.assign(kFailureCauseCount, 0);
}

std::expected<void, ConformerGenerationError> record_timeout(EmbedParams& params) {
  EmbedRunState run;
  // The counters are lent to a temporary run so that `record_failure` can count them, and are
  // moved back even when it fails.
  run.failures = std::move(params.failures);
  auto counted = record_failure(params.track_failures, run, EmbeddingFailureCause::Timeout);
  params.failures = std::move(run.failures);
  return counted;
}

std::expected<std::vector<uint64_t>, ConformerGenerationError> fixed_points_from_coordinate_map(
    const EmbedParams& params, uint64_t n) {
  std::vector<uint64_t> fixed;
  if (!params.use_random_coords || !params.coord_map) return fixed;
  for (const auto& [key, xyz] : *params.coord_map) {
    if (key < 0) return std::unexpected(E{E::Input{"negative coordinate map index"}});
    if (static_cast<uint64_t>(key) >= n)
      return std::unexpected(E{E::Input{"coordinate map index out of range"}});
    // Map keys are unique and ascending, so the list is sorted and free of duplicates.
    fixed.push_back(static_cast<uint64_t>(key));
  }
  return fixed;
}

}  // namespace generation
}  // namespace brevantis::conformers
