#pragma once

// How many rings of the smallest set of smallest rings hold each atom: the
// one ring figure the canonical ranking reads. Atoms off every cycle and
// atoms of ring blocks that are single cycles are counted directly; only the
// blocks with more than one independent cycle go through the full ring
// decomposition, so drug-like molecules and long single rings cost a linear
// walk.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "rings/ring_errors.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence.hpp"

namespace brevantis::canon {

// The same counts `ring_info_with_sssr` gives for the molecule, by atom.
std::expected<std::vector<uint32_t>, rings::RingFindingError> sssr_atom_ring_counts(valence::TopologyRef topology);

// The same into `counts` (resized to the atom count), reusing its storage.
// `cycle_bonds`, when it holds one flag per bond, marks the bonds that lie on
// a cycle of the bonds the ring search counts (those of its blocks with more
// than one bond): a molecule none of whose atoms has more than two such
// bonds is then counted from the flags alone, and otherwise only the ring
// systems are walked. Any other length is ignored. `known`, a ring record
// whose decomposition was perceived on this same graph (the molecule's own),
// spares the search of large fused systems: the smallest rings are chosen
// from that decomposition instead, and where the record's rings are the only
// smallest set (as many as the cycle space's dimension) the counts are read
// off it. A record of any other graph is ignored. With `serving`, counts
// that would be read off `known` are not copied: `*serving` is set to
// `known` instead and `counts` is left as it is (else `*serving` is null).
std::expected<void, rings::RingFindingError> sssr_atom_ring_counts_into(valence::TopologyRef topology,
                                                                 std::vector<uint32_t>& counts,
                                                                 std::span<const uint8_t> cycle_bonds = {},
                                                                 const rings::RingInfo* known = nullptr,
                                                                 const rings::RingInfo** serving = nullptr);

}  // namespace brevantis::canon
