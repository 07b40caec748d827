#pragma once

// What a ring record keeps of a ring decomposition once its rings and
// families are stored: the components, the count, and the extent of the
// graph. The graph itself is the molecule's own (its bonds, less those of
// the orders the perception left out, in bond order), and the unique ring
// families are the record's own family lists: a copy of either, kept with
// every molecule for as long as it lives, would be read only by the few
// that write the decomposition out, which have the molecule and the record
// at hand.

#include <cstdint>
#include <vector>

#include "diagnostics/debug.hpp"
#include "ringdecomposer/decomposition.hpp"

namespace brevantis::ringdecomposer {

struct KeptDecomposition {
  // The input graph's node and edge counts.
  uint32_t node_count = 0;
  uint32_t edge_count = 0;
  // The bond orders whose bonds are not edges of the graph, as a mask the
  // perception that built the graph defines.
  uint32_t left_out_orders = 0;
  // How many unique ring families the decomposition found; the record that
  // keeps it holds their lists.
  uint32_t family_count = 0;
  double relevant_cycle_count = 0.0;
  std::vector<RingComponent> components;

  bool operator==(const KeptDecomposition&) const = default;
};

// Prints its fields in declaration order, as the decomposition does.
void debug_fmt(DebugWriter& w, const KeptDecomposition& kept);

}  // namespace brevantis::ringdecomposer
