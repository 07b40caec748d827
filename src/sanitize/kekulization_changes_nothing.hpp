#pragma once

// The Kekulé step of sanitization on a molecule with nothing aromatic only
// checks the valence table and, where that is complete, leaves the
// topology, the table and the ring slot as they are. The step that records
// the first table marks every aromatic atom and every end of a bond flagged
// aromatic, so a molecule whose marks are all clear is known to be one
// without looking at its atoms again.

#include <cstddef>
#include <cstdint>
#include <span>

#include "kekulize/kekulize.hpp"
#include "model/topology.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::sanitize {

// Whether kekulize::kekulize_sanitize_step would change nothing and succeed
// on `topology` with `valences`, the table filled for it as it is: no query
// rows (whose length the step checks), no atom of `marks` set (the atoms
// aromatic or on a bond flagged aromatic), no bond of the aromatic order,
// and a table the step reads as complete. With `values_small` the caller
// knows every value of the table to lie in 0..15, which the step reads as
// complete, and the table is not swept again; with `no_aromatic_bond` it
// knows that no bond has the aromatic order or flag, and the bonds are not
// swept.
inline bool kekulization_changes_nothing(const model::TopologyBlock& topology, const valence::ValenceCache& valences,
                              std::span<const uint64_t> marks, kekulize::QueryBonds query_bonds,
                              bool values_small = false, bool no_aromatic_bond = false) {
  if (query_bonds) return false;
  const size_t n = topology.atom_count();
  if (marks.size() != (n + 63) / 64) return false;
  uint64_t marked = 0;
  for (const uint64_t w : marks) marked |= w;
  if (marked != 0) return false;
  if (!no_aromatic_bond) {
    // Without an early exit, so that the sweep has no branch per bond.
    bool aromatic_order = false;
    for (const model::Bond& b : topology.bonds()) aromatic_order |= b.order == model::BondOrder::Aromatic;
    if (aromatic_order) return false;
  }
  return n == 0 || (valences.explicit_valence.size() == n && valences.implicit_hydrogens.size() == n &&
                    (values_small || kekulize::cached_valences_complete(valences, n)));
}

}  // namespace brevantis::sanitize
