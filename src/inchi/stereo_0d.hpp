#pragma once

// The InChI engine's 0D stereo records as chiral tags and double-bond stereo
// on the adapter graph, with the directions of the single bonds around each
// stereo double bond that carry the configuration through hydrogen removal
// and the final stereo assignment.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "inchi/adapter_graph.hpp"
#include "inchi/bond_directions.hpp"
#include "inchi/read_failure.hpp"

namespace brevantis::inchi {

// One record as the engine gives it: for a double bond a-x=y-d the
// neighbours are (a, x, y, d); for a centre its four neighbours, the centre
// itself in first place standing for an implicit hydrogen or lone pair.
struct Stereo0D {
  std::array<uint16_t, 4> neighbor{};
  uint16_t central_atom = 0;
  uint8_t type = 0;   // 0 none, 1 double bond, 2 tetrahedral, 3 allene
  int8_t parity = 0;  // 0 none, 1 odd, 2 even, 3 unknown, 4 undefined
};

// Among the atom's neighbours over single or aromatic bonds: the one of
// strictly highest rank (the first wins ties) and the runner-up; -1 for none.
std::pair<int64_t, int64_t> highest_ranked_neighbor(const std::vector<int32_t>& ranks, const AdapterGraph& g,
                                                    uint32_t atom);

// The bond from `end` to `chosen`; with `other` not negative, the pair of
// the two bonds at `end` joins the same-direction list when exactly one of
// them begins at `end`, else the opposite-direction list.
std::expected<uint32_t, InchiReadFailure> record_end_bond_pair(const AdapterGraph& g, uint32_t end,
                                                               int64_t chosen, int64_t other,
                                                               std::vector<BondPair>& same,
                                                               std::vector<BondPair>& opposite);

// Ranks the atoms, applies every record in order and sets the bond
// directions. `mapped_atoms` is the number of the engine's atoms (the
// isotopic hydrogens added after them are no record's atoms).
std::expected<void, InchiReadFailure> apply_stereo_0d(AdapterGraph& g, std::span<const Stereo0D> records,
                                                      size_t mapped_atoms, ReadDiagnostics& diagnostics);

}  // namespace brevantis::inchi
