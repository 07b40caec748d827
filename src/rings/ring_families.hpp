#pragma once

// The symmetrized ring set: every relevant cycle of the molecule, with the
// unique ring families and the relevant-cycle count of one shared ring
// decomposition. The ring perception that sanitization runs.

#include <cstddef>
#include <expected>
#include <span>
#include <utility>

#include "rings/ring_errors.hpp"
#include "rings/ring_graph_view.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::rings {

// Fills `info` with the relevant cycles (find type `SymmetrizedSssr`),
// unsorted, family by family, each in canonical orientation.
std::expected<void, RingFindingError> find_ring_families(const RingGraphView& view, RingInfo& info,
                                                         bool reset_families, bool include_dative);

std::expected<RingInfo, RingFindingError> ring_info_with_families(const model::TopologyBlock& topology,
                                                                  bool include_dative);

std::expected<RingInfo, RingFindingError> ring_info_with_families_raw(size_t atom_count,
                                                                      std::span<const model::Bond> bonds,
                                                                      size_t bond_count,
                                                                      const model::Adjacency& adjacency);

// The record together with the caller's context, which is dropped on error.
template <class Context>
std::expected<std::pair<RingInfo, Context>, RingFindingError> ring_info_with_families_bundle(
    const model::TopologyBlock& topology, Context context) {
  auto info = ring_info_with_families(topology, false);
  if (!info) return std::unexpected(std::move(info).error());
  return std::pair<RingInfo, Context>(std::move(*info), std::move(context));
}

// An atom with at least three ring bonds, every ring through one of which
// shares at least two bonds with another such ring.
bool is_bridgehead_atom(const model::TopologyBlock& topology, size_t atom, const RingInfo& info);

}  // namespace brevantis::rings
