#pragma once

// The records the stages of one generation run hand each other: the slots
// the conformers are written into, the bundle a fragment's embedding
// workers share, the run state behind the failure counters, and the two
// small steps several stages take (counting a failure cause, listing the
// points the coordinate map fixes).

#include <chrono>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "conformers/bounds_matrix.hpp"
#include "conformers/conformers_errors.hpp"
#include "conformers/embed_params.hpp"
#include "conformers/etkdg_details.hpp"
#include "conformers/stereo_constraints.hpp"
#include "model/coordinates.hpp"

namespace brevantis::conformers {

// Indices of the failure counters (`EmbedParams::failures`).
enum class EmbeddingFailureCause : uint8_t {
  InitialCoordinates = 0,
  BoundsMinimization,
  TetrahedralCenters,
  ChiralVolumes,
  FourthDimension,
  Refinement,
  FinalChiralBounds,
  FinalCenterInVolume,
  LinearDoubleBond,
  DoubleBondStereo,
  FinalChiralVolumes,
  Timeout,
};
// Three more than the causes: the last counters are never counted.
inline constexpr size_t kFailureCauseCount = 15;

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// One requested conformer: its index as id, a row per atom of the whole
// molecule (0.0 until a fragment is embedded into it), empty properties.
using ConformerSlot = model::Conformer3D;

// What the driver gives the workers of one fragment. Worker w writes only
// the slots and alive flags of its own conformers.
struct EmbeddingInputs {
  std::vector<uint8_t>& alive;  // one per conformer; cleared when it failed
  // One per conformer: what ended its failed attempt (see AttemptEnd).
  std::vector<std::optional<EmbeddingFailureCause>>& ended_by;
  std::vector<ConformerSlot>& slots;
  const BoundsMatrix& bounds;
  const StereoConstraints& constraints;
  const EtkdgDetails& details;
  std::span<const uint32_t> fragment_of_atom;  // one per atom of the molecule
  uint32_t fragment = 0;
  bool use_4d = false;
};

// The basin threshold of random-box starts: every atom pair gets a distance
// term, since such a start knows nothing of the bounds.
inline constexpr double kRandomStartBasin = 1e8;

// The limits every attempt of one run uses.
struct AttemptSettings {
  uint32_t max_iterations = 0;
  double basin_thresh = 5.0;
};

// Shared by the workers and attempts of one fragment's embedding.
class EmbedRunState {
 public:
  // The counters, moved out of the parameters for the run.
  std::vector<uint32_t> failures;
  std::mutex lock;  // guards `failures`, taken after the process-wide one

  // Computed by the first attempt that asks, the same for all.
  const AttemptSettings& attempt_settings(const EmbedParams& params, uint64_t points);
  // The settings, when an attempt computed them.
  std::optional<AttemptSettings> computed_settings() const;

 private:
  std::once_flag once_;
  AttemptSettings settings_;
  bool computed_ = false;
};

namespace generation {

// Adds one to the cause's counter under the process-wide failure lock and
// the run's own; nothing (and no lock) when failures are not tracked.
std::expected<void, ConformerGenerationError> record_failure(bool track_failures, EmbedRunState& run,
                                                             EmbeddingFailureCause cause);

// Makes the parameters' counters exactly the 15 zeros a tracked run starts
// from, under the process-wide failure lock.
void reset_failure_counters(EmbedParams& params);

// Counts a timeout into the parameters' own counters.
std::expected<void, ConformerGenerationError> record_timeout(EmbedParams& params);

// The coordinate-map atoms the minimisations hold fixed: only with the
// random-box start, which places them; ascending.
std::expected<std::vector<uint64_t>, ConformerGenerationError> fixed_points_from_coordinate_map(
    const EmbedParams& params, uint64_t n);

}  // namespace generation
}  // namespace brevantis::conformers
