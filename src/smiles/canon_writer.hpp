#pragma once

// Canonical ranks of one connected component: the whole molecule is ranked
// as it is; a proper subset is cut out as a standalone topology first, so the
// ranks are always local to the component (0 to k-1).

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "core/canon_atom.hpp"
#include "core/canon_errors.hpp"
#include "core/ring_info.hpp"
#include "core/valence.hpp"
#include "core/valence_cache.hpp"
#include "model/topology.hpp"

namespace brevantis::smiles::canonical_rank {

// The options the SMILES writer ranks with.
core::CanonicalRankOptions writer_rank_options(bool isomeric_smiles);

// `topology` rows with their stereo groups; `ring_info` is used only when the
// component is the whole molecule (smallest rings are found otherwise).
std::expected<std::vector<uint64_t>, core::CanonicalRankError> canonical_atom_ranks(
    core::valence::TopologyRef topology, std::span<const model::StereoGroup> stereo_groups,
    std::span<const size_t> component, const core::CanonicalRankOptions& options,
    const core::ValenceCache& valences, const core::RingInfo* ring_info);

// The same into `out`, whose storage is reused. `cycle_bonds`, one flag per
// bond of `topology` (or empty), marks the bonds that lie on a cycle; the
// ranking then counts smallest rings only where ring systems are fused.
std::expected<void, core::CanonicalRankError> canonical_atom_ranks_into(
    core::valence::TopologyRef topology, std::span<const model::StereoGroup> stereo_groups,
    std::span<const size_t> component, const core::CanonicalRankOptions& options,
    const core::ValenceCache& valences, const core::RingInfo* ring_info, std::vector<uint64_t>& out,
    std::span<const uint8_t> cycle_bonds = {});

inline std::expected<std::vector<uint64_t>, core::CanonicalRankError> canonical_atom_ranks(
    const model::TopologyBlock& topology, std::span<const size_t> component,
    const core::CanonicalRankOptions& options, const core::ValenceCache& valences,
    const core::RingInfo* ring_info) {
  return canonical_atom_ranks(core::valence::TopologyRef(topology), topology.stereo_groups(), component,
                              options, valences, ring_info);
}

}  // namespace brevantis::smiles::canonical_rank
