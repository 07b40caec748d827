#pragma once

// Which query atom (bond) may be mapped onto which target atom (bond),
// decided once per query and target so that the search itself only reads
// cells.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "mcs/mcs_errors.hpp"
#include "mcs/params.hpp"

namespace brevantis::mcs {

struct McsMatchTable {
  // Row-major, rows x columns.
  std::vector<uint8_t> cells;
  size_t rows = 0;
  size_t columns = 0;

  bool at(size_t row, size_t column) const { return cells[row * columns + column] != 0; }
};

// One target atom's neighbour and the bond to it.
struct McsNeighbour {
  size_t atom = 0;
  size_t bond = 0;
};

// Per target atom, its neighbours by ascending atom (of two bonds to one
// neighbour the first in adjacency order), in the order a mapping search
// tries them.
struct McsSortedNeighbours {
  std::vector<McsNeighbour> entries;
  std::vector<size_t> offsets;  // one more than the atoms

  std::span<const McsNeighbour> of(size_t atom) const {
    return std::span(entries).subspan(offsets[atom], offsets[atom + 1] - offsets[atom]);
  }
};

// The query side is "left", the target side "right".
struct McsMatchTables {
  McsMatchTable atoms;
  McsMatchTable bonds;
  McsSortedNeighbours target_neighbours;
  // Per query atom, how many target atoms its row allows.
  std::vector<size_t> atom_candidates;
};

std::expected<McsMatchTables, McsError> build_match_tables(const McsParameters& params,
                                                           const McsInputView& query,
                                                           const McsInputView& target);

// The cell (row, column) of `table`, or `MatchTableOutOfRange` naming `kind`.
std::expected<bool, McsError> table_cell(const McsMatchTable& table, const char* kind, size_t row,
                                         size_t column);

// Whether the order codes `a` and `b` match under `comparator`.
bool bond_orders_compatible(McsBondComparator comparator, model::BondOrder a, model::BondOrder b);

}  // namespace brevantis::mcs
