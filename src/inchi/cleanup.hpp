#pragma once

// Charge-separated groups in structures the InChI engine rebuilds (five-valent
// nitrogen, sulfur imines and long conjugated sulfur charges, perchlorates
// written with double bonds) rewritten into their conventional forms.

#include <cstdint>
#include <optional>
#include <vector>

#include "inchi/adapter_graph.hpp"

namespace brevantis::inchi {

// Explicit valence from the bond orders and explicit hydrogens; aromatic
// bonds count one and a half.
int32_t graph_explicit_valence(const AdapterGraph& g, uint32_t atom);

struct AlternatingPath {
  uint32_t target = 0;
  // From the target-side bond to the root-side bond.
  std::vector<uint32_t> bonds;
};

// A depth-first search from `start` along bonds of alternating type (the
// first of type `first`, then single and double in turn) for an atom of
// `element` and `charge` entered through a bond of type `last`, over at most
// `max_bonds` bonds. The depth is bounded by `max_bonds`.
std::optional<AlternatingPath> find_alternating_path(const AdapterGraph& g, uint32_t start, uint32_t element,
                                                     int32_t charge, uint8_t first, uint8_t last,
                                                     uint32_t max_bonds);

void clean_up(AdapterGraph& g);

}  // namespace brevantis::inchi
