#pragma once

// Two helpers of reading InChI stereo: the transpositions between a centre's
// bonds in adjacency order and the neighbour order the engine reports, and
// the directions of the single bonds around stereo double bonds from pairs of
// bonds that must point the same way or opposite ways.

#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>
#include <vector>

#include "inchi/adapter_graph.hpp"
#include "inchi/inchi_errors.hpp"

namespace brevantis::inchi {

// The swaps that turn `reference` (bond indices) into the centre's bonds in
// adjacency order; only the parity matters. Fails with a fixed text when the
// centre is outside the graph or the orderings hold different bonds.
std::expected<uint32_t, std::string_view> bond_order_swap_count(
    const std::vector<std::vector<std::pair<uint32_t, uint32_t>>>& adjacency, uint32_t centre,
    const std::vector<uint32_t>& reference);

// A pair of bond indices; -1 names no bond.
using BondPair = std::pair<int32_t, int32_t>;

// Breadth-first from the smallest bond not yet set (which gets "up"),
// component by component: true when every pair holds, false at the first
// conflict (the directions set before it stay).
std::expected<bool, BondIndexRangeError> assign_bond_directions(std::vector<AdapterBond>& bonds,
                                                                const std::vector<BondPair>& same,
                                                                const std::vector<BondPair>& opposite);

}  // namespace brevantis::inchi
