#pragma once

// The ring-symmetry lists that tell apart ring atoms whose neighbourhoods
// refinement alone cannot.

#include <cstdint>
#include <span>

#include "canon/canon_atom.hpp"

namespace brevantis::canon {

// Fills the graph's `neighbor_numbers` and `revisited_neighbors`, one list
// per atom (empty but for ring atoms), from a level-by-level walk over ring
// atoms. With `walked` (one flag per atom) only the flagged ring atoms get
// lists: the others are never compared.
void build_symmetry_lists(CanonGraph& graph, std::span<const uint8_t> walked = {});

}  // namespace brevantis::canon
