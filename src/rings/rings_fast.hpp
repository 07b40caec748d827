#pragma once

// Fast ring perception: one depth-first search recording a ring for every
// bond that closes a cycle. Yields a cycle basis, not necessarily of the
// smallest rings; enough for ring membership.

#include <cstddef>
#include <expected>
#include <span>

#include "rings/ring_errors.hpp"
#include "rings/ring_graph_view.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::rings {

std::expected<RingInfo, RingFindingError> find_rings_fast(const RingGraphView& view);
std::expected<RingInfo, RingFindingError> find_rings_fast(size_t atom_count,
                                                          std::span<const model::Bond> bonds,
                                                          size_t bond_count,
                                                          const model::Adjacency& adjacency);

// Stores rings given as atom lists, in order, each with the bonds joining
// its consecutive atoms (the last closing the ring).
std::expected<void, RingFindingError> store_atom_rings(const RingGraphView& view, const IndexTable& rings,
                                                       RingInfo& info);
std::expected<void, RingFindingError> store_atom_rings(const RingGraphView& view,
                                                       std::span<const IndexList> rings, RingInfo& info);
// The same for rings laid out back to back.
std::expected<void, RingFindingError> store_ring_rows(const RingGraphView& view, const RingLists& rings,
                                                      RingInfo& info);

}  // namespace brevantis::rings
