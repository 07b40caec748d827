#pragma once

// Reading one atom's adjacency row for valence work: the row is checked
// against the atom and bond lists before any bond on it is counted.

#include <cstddef>
#include <expected>

#include "core/valence.hpp"

namespace brevantis::core::valence {

inline size_t entry_atom(const model::AdjacencyEntry& e) { return e.neighbor.index(); }
inline size_t entry_bond(const model::AdjacencyEntry& e) { return e.bond.index(); }

// Every entry's neighbour and bond lie in range and the bond joins the atom
// and that neighbour. An atom without a row has no bonds. A view of a block
// passes without a scan.
std::expected<void, ValenceError> validate_adjacency_row(TopologyRef topology, size_t atom);

// The sum of the bond valence contributions over the atom's (validated) row;
// `BadBondType` for the first bond without a defined contribution.
std::expected<double, ValenceError> bond_valence_sum(TopologyRef topology, size_t atom);

}  // namespace brevantis::core::valence
