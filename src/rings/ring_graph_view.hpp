#pragma once

// What ring perception reads of a graph: bond records (id, ends, order) and
// per-atom rows of (neighbour, bond) entries. Two graphs are read this way:
// a molecule topology with its compressed adjacency, and the working graph
// of stereo perception with one list of entries per atom.

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "ids/ids.hpp"
#include "model/adjacency.hpp"
#include "model/bond.hpp"
#include "model/codes.hpp"

namespace brevantis::model {
class TopologyBlock;
}  // namespace brevantis::model

namespace brevantis::rings {

// A bond of stereo perception's working graph, as far as rings need it.
struct WorkingBond {
  BondId id;
  AtomId begin;
  AtomId end;
  model::BondOrder order = model::BondOrder::Single;
};

// One entry of a working-graph row: the neighbour and the bond reaching it.
struct WorkingNeighbor {
  AtomId atom;
  BondId bond;
};

using WorkingAdjacency = std::vector<std::vector<WorkingNeighbor>>;

struct RingGraphView {
  // Kind 0: molecule bond records; kind 1: working-graph bond records.
  std::variant<std::span<const model::Bond>, std::span<const WorkingBond>> bonds;
  // Kind 0: compressed adjacency; kind 1: one entry list per atom.
  std::variant<const model::Adjacency*, std::span<const std::vector<WorkingNeighbor>>> adjacency;
  size_t atom_count = 0;
  // Set when the compressed rows were built from these very bonds as they
  // stand (a valid block's rows, or rows whose bonds kept their places and
  // ends since): every bond sits at its id and its ends are those the rows
  // were built from, so laying the graph out from the rows need not check
  // that bond by bond.
  bool rows_match_bonds = false;

  uint8_t bond_kind() const { return static_cast<uint8_t>(bonds.index()); }
  uint8_t adjacency_kind() const { return static_cast<uint8_t>(adjacency.index()); }
  size_t bond_count() const {
    return std::visit([](const auto& b) { return b.size(); }, bonds);
  }

  static RingGraphView of_molecule(size_t atom_count, std::span<const model::Bond> bonds,
                                   const model::Adjacency& adjacency, bool rows_match_bonds = false);
  // A valid block's rows match its bonds.
  static RingGraphView of_topology(const model::TopologyBlock& topology);
  static RingGraphView of_working_graph(size_t atom_count, std::span<const WorkingBond> bonds,
                                        std::span<const std::vector<WorkingNeighbor>> adjacency);
};

}  // namespace brevantis::rings
