#pragma once

// One entry of a compressed adjacency row: the neighbour and the bond that
// reaches it. It lives below every area so that graph algorithms that know
// nothing of molecules can walk a molecule's rows in place.

#include <cstdint>

#include "diagnostics/debug.hpp"
#include "ids/ids.hpp"

namespace brevantis {

// A position in a molecule's adjacency entries, as its row offsets hold it.
// Held in 32 bits, as ids are: rows are built only for molecules whose
// entries (two per bond) all have such a position.
using AdjacencyOffset = uint32_t;

// A blank entry is left unset: rows are sized first and then filled whole,
// so zeroing them first would only write every entry twice. The members
// stand in unions, as their ids would otherwise zero themselves.
struct AdjacencyEntry {
  AdjacencyEntry() {}
  constexpr AdjacencyEntry(AtomId neighbor_atom, BondId bond_id) : neighbor(neighbor_atom), bond(bond_id) {}
  union {
    AtomId neighbor;
  };
  union {
    BondId bond;
  };
  bool operator==(const AdjacencyEntry& other) const {
    return neighbor == other.neighbor && bond == other.bond;
  }
};

inline void debug_fmt(DebugWriter& w, const AdjacencyEntry& e) { debug_tuple(w, "", e.neighbor, e.bond); }

}  // namespace brevantis
