#pragma once

// Putting a record's atoms and bonds into an order made from ranks the caller
// gives. The ring search, its equal-size choices and the aromaticity sweeps
// read the atoms and bonds in stored order, so a record put in an order
// that depends only on the molecule (from its canonical ranks) gives bits
// that depend only on the molecule.

#include <cstdint>
#include <span>

#include "avalon/molecule.hpp"

namespace brevantis::avalon {

// Puts the atoms in an order that depends on `ranks` alone (a depth-first
// walk from the lowest rank, neighbours lowest rank first), renumbering the
// bonds' ends and the atom lists, then orders the bonds by their lower and
// higher new end and writes each bond lower end first. `ranks` must be a
// permutation of the atom positions; a record of another atom count, or one with a bond end
// outside it, is left as it is (preprocessing reports such a bond). The
// bond stereo columns are not turned with a bond: the fingerprint reads none.
void reorder_record(AvalonMolecule& molecule, std::span<const uint32_t> ranks);

// Whether some bond of the record lies on two cycles (or the record has a
// bond end outside it, or a bond from an atom to itself). Without one every
// ring is a cycle of its own: the ring search finds each once, no two share
// a bond, and the aromaticity sweeps take or leave each by its own bonds, so
// the order changes no bit and `reorder_record` can be skipped.
bool some_bond_on_two_cycles(const AvalonMolecule& molecule);

}  // namespace brevantis::avalon
