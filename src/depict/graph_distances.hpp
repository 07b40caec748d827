#pragma once

// Topological distances (bonds on a shortest path) between atoms of the
// molecule being laid out, found on demand by breadth-first search from the
// atom asked about. The layout asks about a few atoms per step; a full
// distance matrix would cost n^2 memory and n^3 time for every stage.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/topology.hpp"

namespace brevantis::depict {

class GraphDistances {
 public:
  explicit GraphDistances(const model::TopologyBlock& topology) : topology_(&topology) {}

  // The number of bonds between two atoms of the molecule, or
  // matrices::kUnreachable when no path joins them.
  double between(size_t from, size_t to);

 private:
  // The rows of the most recent sources, reused in turn: a step asks about
  // the same few atoms again and again.
  static constexpr size_t kKeptRows = 8;
  struct Row {
    size_t source = 0;
    std::vector<uint32_t> hops;
  };
  const Row& row_of(size_t source);

  const model::TopologyBlock* topology_;
  std::vector<Row> rows_;
  size_t next_replaced_ = 0;
  std::vector<uint32_t> queue_;
};

}  // namespace brevantis::depict
