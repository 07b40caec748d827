#pragma once

// Canonical ranks of one connected component: the whole molecule is ranked
// as it is; a proper subset is cut out as a standalone topology first, so the
// ranks are always local to the component (0 to k-1).

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "canon/canon_atom.hpp"
#include "canon/canon_errors.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence.hpp"
#include "valence/valence_cache.hpp"
#include "model/topology.hpp"

namespace brevantis::smiles::canonical_rank {

// The options the SMILES writer ranks with.
canon::CanonicalRankOptions writer_rank_options(bool isomeric_smiles);

// `topology` rows with their stereo groups; `ring_info` is used only when the
// component is the whole molecule (smallest rings are found otherwise).
std::expected<std::vector<uint64_t>, canon::CanonicalRankError> canonical_atom_ranks(
    valence::TopologyRef topology, std::span<const model::StereoGroup> stereo_groups,
    std::span<const size_t> component, const canon::CanonicalRankOptions& options,
    const valence::ValenceCache& valences, const rings::RingInfo* ring_info);

// The same into `out`, whose storage is reused. `cycle_bonds`, one flag per
// bond of `topology` (or empty), marks the bonds that lie on a cycle; the
// ranking then counts smallest rings only where ring systems are fused.
// `known_rings`, the whole molecule's ring record, is read for a component
// of all atoms (see `canon::rank_rows_into`).
std::expected<void, canon::CanonicalRankError> canonical_atom_ranks_into(
    valence::TopologyRef topology, std::span<const model::StereoGroup> stereo_groups,
    std::span<const size_t> component, const canon::CanonicalRankOptions& options,
    const valence::ValenceCache& valences, const rings::RingInfo* ring_info, std::vector<uint64_t>& out,
    std::span<const uint8_t> cycle_bonds = {}, const rings::RingInfo* known_rings = nullptr);

// One component of some rows in the numbering of its copy: its atoms in the
// order they are numbered, the bonds between them ascending, and per atom
// and bond of the whole rows its number in the copy (none outside).
struct ComponentRowMaps {
  std::span<const size_t> atoms;
  std::span<const size_t> bonds;
  std::span<const std::optional<AtomId>> atom_ids;
  std::span<const std::optional<size_t>> bond_ids;
};

// `canonical_atom_ranks_into` for a component whose maps the caller holds,
// at the cost of the component and of `stereo_groups`, which may be cut down
// to the groups a row-by-row copy of the component keeps, entries outside it
// left out.
std::expected<void, canon::CanonicalRankError> component_ranks_into(
    valence::TopologyRef topology, std::span<const model::StereoGroup> stereo_groups,
    const ComponentRowMaps& component, const canon::CanonicalRankOptions& options,
    const valence::ValenceCache& valences, std::vector<uint64_t>& out, std::span<const uint8_t> cycle_bonds = {});

// `canonical_atom_ranks_into` for a component known to be every atom in
// order, without looking through the list. The ranks come as 64-bit values,
// or as the 32-bit ones the walk keeps, written there without a copy.
template <class Rank>
std::expected<void, canon::CanonicalRankError> whole_molecule_ranks_into(
    valence::TopologyRef topology, std::span<const model::StereoGroup> stereo_groups,
    const canon::CanonicalRankOptions& options, const valence::ValenceCache& valences,
    const rings::RingInfo* ring_info, std::vector<Rank>& out, std::span<const uint8_t> cycle_bonds = {},
    const rings::RingInfo* known_rings = nullptr);
extern template std::expected<void, canon::CanonicalRankError> whole_molecule_ranks_into<uint64_t>(
    valence::TopologyRef, std::span<const model::StereoGroup>, const canon::CanonicalRankOptions&,
    const valence::ValenceCache&, const rings::RingInfo*, std::vector<uint64_t>&, std::span<const uint8_t>,
    const rings::RingInfo*);
extern template std::expected<void, canon::CanonicalRankError> whole_molecule_ranks_into<int32_t>(
    valence::TopologyRef, std::span<const model::StereoGroup>, const canon::CanonicalRankOptions&,
    const valence::ValenceCache&, const rings::RingInfo*, std::vector<int32_t>&, std::span<const uint8_t>,
    const rings::RingInfo*);

inline std::expected<std::vector<uint64_t>, canon::CanonicalRankError> canonical_atom_ranks(
    const model::TopologyBlock& topology, std::span<const size_t> component,
    const canon::CanonicalRankOptions& options, const valence::ValenceCache& valences,
    const rings::RingInfo* ring_info) {
  return canonical_atom_ranks(valence::TopologyRef(topology), topology.stereo_groups(), component,
                              options, valences, ring_info);
}

}  // namespace brevantis::smiles::canonical_rank
