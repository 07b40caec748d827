#pragma once

// Conformer generation as the operations run it: distance-geometry
// embedding followed by pruning of near-duplicate conformers.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <vector>

#include "conformers/generation.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/query/query_graph.hpp"

namespace brevantis::operations::ops::conformers {

using brevantis::conformers::ConformerGenerationError;
using brevantis::conformers::EmbedParams;

// A molecule, given as its blocks, as a query graph.
using ProjectionCallback =
    std::function<std::expected<model::query::QueryGraph, model::query::QueryGraphError>(
        const model::TopologyBlock&, const model::CoordinateBlock&, const model::properties::MoleculeProperties&)>;

// The molecule as the generator sees it.
struct EmbeddingMolecule {
  const model::TopologyBlock& topology;
  const model::CoordinateBlock& coordinates;
  const model::properties::MoleculeProperties& properties;
};

// The atom lists over which pruning RMSDs are taken, one per
// symmetry-equivalent mapping of the hydrogen-free molecule onto itself
// (with `use_symmetry_for_pruning`), else the heavy atoms (or every atom)
// in index order; and the hydrogen-removal warnings of the first case.
struct PruningMatches {
  std::vector<std::vector<uint64_t>> lists;
  std::vector<brevantis::conformers::EmbedWarning> warnings;
};
std::expected<PruningMatches, ConformerGenerationError> pruning_atom_lists(
    const EmbeddingMolecule& molecule, const EmbedParams& params, const ProjectionCallback& projection);

// True when the candidate (x, y, z per atom) lies below `threshold` RMSD of
// a kept conformer after superposition, under some atom list of `matches`;
// an RMSD of exactly the threshold keeps it.
std::expected<bool, ConformerGenerationError> prune_candidate(
    const std::vector<std::vector<double>>& kept, const std::vector<double>& candidate,
    const std::vector<std::vector<uint64_t>>& matches, double threshold);

// Embeds `count` conformers; with `prune_rms_thresh` above 0, a conformer
// within it of a kept 3D conformer of the molecule (none when the run clears
// them) or of an earlier new one is marked not embedded.
std::expected<brevantis::conformers::generation::EmbedOutcome, ConformerGenerationError> embed_and_prune(
    const EmbeddingMolecule& molecule, uint32_t count, EmbedParams& params,
    const ProjectionCallback& projection,
    std::shared_ptr<const forcefield::uff::UffParamTable> uff_table = nullptr);

}  // namespace brevantis::operations::ops::conformers
