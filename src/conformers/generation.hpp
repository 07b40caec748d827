#pragma once

// Distance-geometry conformer generation: the driver that prepares each
// fragment of a molecule (bounds, torsion knowledge, stereo constraints),
// the threaded embedding of a fragment into every requested conformer, and
// the attempt that embeds one conformer iteration by iteration.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "conformers/embed_notes.hpp"
#include "conformers/embed_params.hpp"
#include "conformers/embed_shortfall.hpp"
#include "conformers/numeric.hpp"
#include "conformers/run_records.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/topology.hpp"

namespace brevantis::conformers {

namespace generation {

struct EmbedOutcome {
  std::vector<model::Conformer3D> conformers;  // numbered, in conformer order
  std::vector<int32_t> conf_ids;               // one per conformer; [-1] after a timeout
  std::vector<EmbedWarning> warnings;
  bool clear_conformers = true;  // drop the existing 3D conformers before storing these
  // Why conformers are missing, when some are for another reason than
  // pruning.
  std::optional<EmbedShortfall> shortfall;
};

// Pruning superposes conformers and knows which atoms are symmetric; both
// live in the alignment area above this one, so the caller supplies them.
class ConformerPruner {
 public:
  virtual ~ConformerPruner() = default;
  // Once per run, before the first candidate: returns the warnings of
  // preparing the atom lists (hydrogen removal).
  virtual std::expected<std::vector<EmbedWarning>, ConformerGenerationError> prepare(
      const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
      const model::properties::MoleculeProperties& properties, const EmbedParams& params) = 0;
  // False when the candidate lies below `threshold` RMSD of a conformer of
  // the comparison set.
  virtual std::expected<bool, ConformerGenerationError> keep(
      std::span<const std::vector<model::Point3D>* const> comparison,
      const std::vector<model::Point3D>& candidate, double threshold) = 0;
};

// Up to `num_confs` new 3D conformers of the molecule, numbered after its
// existing ones (from 0 when they are to be cleared). The molecule is not
// changed. A run writes back `failures` (when tracked), `max_iterations` and
// `basin_thresh` into `params`. `pruner` is needed only with a positive
// `prune_rms_thresh`.
std::expected<EmbedOutcome, ConformerGenerationError> embed_multiple_confs(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const model::properties::MoleculeProperties& properties, uint32_t num_confs, EmbedParams& params,
    ConformerPruner* pruner);

// One fragment into every conformer still alive, on `num_threads` workers
// (conformer j on worker j mod T); the coordinates do not depend on T for a
// non-negative seed.
std::expected<void, ConformerGenerationError> embed_conformers_threaded(const EmbeddingInputs& inputs,
                                                                        EmbedParams& params,
                                                                        const Deadline& deadline);

// The workers a run uses for `conformers` conformers: a positive request as
// given, otherwise counted back from the usable processors; never more than
// the conformers.
std::expected<uint32_t, ConformerGenerationError> worker_count(int32_t requested, uint32_t conformers);

// The seed of conformer `index` (-1: the process-wide generator).
std::expected<int32_t, ConformerGenerationError> conformer_seed(const EmbedParams& params, uint32_t index);

// How one conformer's attempt ended: `points` hold it, or no iteration
// passed (or the deadline or an interrupt stopped it); then the cause of
// its last iteration that failed, none when it was stopped before one did.
struct AttemptEnd {
  bool embedded = false;
  std::optional<EmbeddingFailureCause> last_failure;
};

// One conformer of one fragment.
std::expected<AttemptEnd, ConformerGenerationError> embedding_attempt(numeric::Points& points,
                                                                      const EmbeddingInputs& inputs,
                                                                      const EmbedParams& params,
                                                                      EmbedRunState& run, int32_t seed,
                                                                      const Deadline& deadline);

// The minimisation against the bounds right after the start: true when the
// energy per point is below 0.05.
std::expected<bool, ConformerGenerationError> bounds_minimization(numeric::Points& points,
                                                                  const EmbeddingInputs& inputs,
                                                                  const EmbedParams& params, double basin);

// Squeezes out the fourth coordinate; false when the deadline passed.
std::expected<bool, ConformerGenerationError> collapse_fourth_dimension(numeric::Points& points,
                                                                        const EmbeddingInputs& inputs,
                                                                        const EmbedParams& params,
                                                                        double basin,
                                                                        const Deadline& deadline);

}  // namespace generation
}  // namespace brevantis::conformers
