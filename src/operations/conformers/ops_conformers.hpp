#pragma once

// Pruning of near-duplicate conformers for conformer generation: the atom
// lists over which RMSDs are taken (every symmetry-equivalent mapping of the
// hydrogen-free molecule onto itself, or the heavy atoms, or every atom) and
// the keep-or-drop decision of one candidate after rigid superposition.

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <vector>

#include "conformers/generation.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/query/query_graph.hpp"

namespace brevantis::operations::ops::conformers {

using brevantis::conformers::ConformerGenerationError;
using brevantis::conformers::EmbedParams;

// A molecule, given as its blocks, as a query graph whose atoms are the
// molecule's in order.
using ProjectionCallback =
    std::function<std::expected<model::query::QueryGraph, model::query::QueryGraphError>(
        const model::TopologyBlock&, const model::CoordinateBlock&,
        const model::properties::MoleculeProperties&)>;

// The atom lists: list 0 selects the candidate's atoms, each list the atoms
// of a compared conformer paired with them; with the warnings of removing
// the hydrogens for the symmetry search.
struct PruningMatches {
  std::vector<std::vector<uint64_t>> lists;
  std::vector<brevantis::conformers::EmbedWarning> warnings;
};
std::expected<PruningMatches, ConformerGenerationError> symmetry_matches(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const model::properties::MoleculeProperties& properties, const EmbedParams& params,
    const ProjectionCallback& projection);

// True (drop) when the candidate lies below `threshold` RMSD of a conformer
// of the comparison set under some list of `matches`; an RMSD of exactly
// the threshold keeps it.
std::expected<bool, ConformerGenerationError> prune_candidate(
    std::span<const std::vector<model::Point3D>* const> comparison,
    const std::vector<model::Point3D>& candidate, const std::vector<std::vector<uint64_t>>& matches,
    double threshold);

// The pruner conformer generation runs with.
class SymmetryPruner final : public brevantis::conformers::generation::ConformerPruner {
 public:
  explicit SymmetryPruner(ProjectionCallback projection) : projection_(std::move(projection)) {}

  std::expected<std::vector<brevantis::conformers::EmbedWarning>, ConformerGenerationError> prepare(
      const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
      const model::properties::MoleculeProperties& properties, const EmbedParams& params) override;
  std::expected<bool, ConformerGenerationError> keep(
      std::span<const std::vector<model::Point3D>* const> comparison,
      const std::vector<model::Point3D>& candidate, double threshold) override;

 private:
  ProjectionCallback projection_;
  std::vector<std::vector<uint64_t>> lists_;
};

}  // namespace brevantis::operations::ops::conformers
