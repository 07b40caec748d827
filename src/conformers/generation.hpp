#pragma once

// Distance-geometry conformer generation for a molecule's topology: the
// bounds, the stereo constraints, one embedding attempt per conformer on
// worker threads with per-conformer seeds, and the coordinates it found.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conformers/distgeom.hpp"
#include "conformers/embed_notes.hpp"
#include "conformers/embed_params.hpp"
#include "conformers/graph_bounds.hpp"
#include "forcefield/uff/params.hpp"
#include "model/topology.hpp"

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
inline constexpr size_t kFailureCauseCount = 15;


// What a successful generation reports beside its conformers; the callers
// print each one as a line of its own.
enum class EmbedWarningKind : uint8_t {
  HydrogenRemoval,
  MissingExplicitHydrogens,
  CoordMapIgnored,
  BoundsMatIgnored,
  Note,
  Interrupted,
};
struct EmbedWarning {
  EmbedWarningKind kind = EmbedWarningKind::Note;
  EmbedNote note = EmbedNote::SmoothingFailed;  // for `Note`
  std::string detail;                           // for `HydrogenRemoval`: its debug form

  static EmbedWarning of(EmbedWarningKind kind) { return {kind, EmbedNote::SmoothingFailed, {}}; }
  static EmbedWarning of_note(EmbedNote note) { return {EmbedWarningKind::Note, note, {}}; }
};
std::string warning_text(const EmbedWarning& warning);

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// (neighbour, double-bond atom, partner): the angle must not be linear.
struct DoubleBondEnd {
  uint64_t neighbour = 0, atom = 0, partner = 0;
};
// (s1, begin, end, s2) and -1 for cis, +1 for trans.
struct StereoDoubleBond {
  std::vector<uint64_t> atoms;
  int32_t sign = 0;
};

// What every attempt of one molecule shares.
struct EmbeddingInputs {
  BoundsMatrix bounds;
  std::vector<ChiralSet> chiral_sets;
  std::vector<ChiralSet> tetrahedral_centres;
  std::vector<DoubleBondEnd> double_bond_ends;
  std::vector<StereoDoubleBond> stereo_double_bonds;
  bool use_4d = false;
};

// The settings derived once per run, and the run's failure counters.
struct EmbedRunState {
  uint32_t max_iterations = 0;
  double basin_thresh = 5.0;
  std::vector<uint32_t> failures;  // empty unless tracked
};

namespace generation {

// Chiral sets of the specified tetrahedral centres and the tetrahedral
// centres that must not come out flat (atoms fixed by the map excepted).
std::expected<void, ConformerGenerationError> stereo_constraints(const model::TopologyBlock& topology,
                                                                 const rings::RingInfo& rings,
                                                                 const EmbedParams& params,
                                                                 EmbeddingInputs& inputs);

// The geometry checks of an iteration; false fails it.
std::expected<bool, ConformerGenerationError> tetrahedral_volume_check(const numeric::Points& points,
                                                                       const std::vector<ChiralSet>& centres);
std::expected<bool, ConformerGenerationError> chiral_volume_check(const numeric::Points& points,
                                                                  const std::vector<ChiralSet>& sets);
std::expected<bool, ConformerGenerationError> linear_double_bond_check(
    const numeric::Points& points, const std::vector<DoubleBondEnd>& ends);
std::expected<bool, ConformerGenerationError> double_bond_stereo_check(
    const numeric::Points& points, const std::vector<StereoDoubleBond>& bonds);
// Counts its own failure cause into `failures` (when not empty).
std::expected<bool, ConformerGenerationError> final_chirality_check(const numeric::Points& points,
                                                                    const EmbeddingInputs& inputs,
                                                                    std::vector<uint32_t>& failures);

// One conformer: true when `points` hold it. Counts failures in `failures`
// (indexed by cause) when it is not empty.
std::expected<bool, ConformerGenerationError> embedding_attempt(
    numeric::Points& points, const EmbeddingInputs& inputs, const EmbedParams& params,
    const EmbedRunState& run, std::vector<uint32_t>& failures, int32_t seed, const Deadline& deadline);

// The seed of conformer `index` (-1: the process-wide generator).
std::expected<int32_t, ConformerGenerationError> conformer_seed(const EmbedParams& params, uint32_t index);

struct Conformer {
  bool embedded = false;
  std::vector<double> coords;  // x, y, z per atom
};

struct EmbedOutcome {
  std::vector<Conformer> conformers;  // one per requested conformer, in order
  std::vector<EmbedWarning> warnings;
  // The deadline passed: no conformer counts as embedded.
  bool timed_out = false;
};

// Embeds `count` conformers of the whole molecule. Writes back
// `max_iterations`, `basin_thresh` and (when tracked) `failures`.
// `uff_table` absent means the built-in UFF table.
std::expected<EmbedOutcome, ConformerGenerationError> embed_multiple_confs(
    const model::TopologyBlock& topology, uint32_t count, EmbedParams& params,
    std::shared_ptr<const forcefield::uff::UffParamTable> uff_table = nullptr);

}  // namespace generation
}  // namespace brevantis::conformers
