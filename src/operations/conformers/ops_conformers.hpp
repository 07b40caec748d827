#pragma once

// Conformer generation as the operations run it: distance-geometry
// embedding followed by pruning of near-duplicate conformers.

#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include "conformers/generation.hpp"

namespace brevantis::operations::ops::conformers {

using brevantis::conformers::ConformerGenerationError;
using brevantis::conformers::EmbedParams;

// The atom lists over which pruning RMSDs are taken: the heavy atoms (or
// every atom), in index order.
std::vector<std::vector<uint64_t>> pruning_atom_lists(const model::TopologyBlock& topology,
                                                      const EmbedParams& params);

// True when the candidate (x, y, z per atom) lies below `threshold` RMSD of
// a kept conformer after superposition, under some atom list of `matches`;
// an RMSD of exactly the threshold keeps it.
std::expected<bool, ConformerGenerationError> prune_candidate(
    const std::vector<std::vector<double>>& kept, const std::vector<double>& candidate,
    const std::vector<std::vector<uint64_t>>& matches, double threshold);

// Embeds `count` conformers; with `prune_rms_thresh` above 0, a conformer
// within it of an existing one (x, y, z per atom; the molecule's 3D
// conformers it keeps) or of an earlier kept one is marked not embedded.
std::expected<brevantis::conformers::generation::EmbedOutcome, ConformerGenerationError> embed_and_prune(
    const model::TopologyBlock& topology, uint32_t count, EmbedParams& params,
    std::shared_ptr<const forcefield::uff::UffParamTable> uff_table = nullptr,
    std::vector<std::vector<double>> existing = {});

}  // namespace brevantis::operations::ops::conformers
