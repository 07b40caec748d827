#pragma once

// Putting a record's atoms and bonds into an order given by the caller. The
// ring search, its equal-size choices and the aromaticity sweeps read the
// atoms and bonds in stored order, so a record read in an order that
// depends only on the molecule (its canonical ranks) gives bits that depend
// only on the molecule.

#include <cstdint>
#include <span>

#include "avalon/molecule.hpp"

namespace brevantis::avalon {

// Moves atom i to position `ranks[i]`, renumbering the bonds' ends and the
// atom lists, then orders the bonds by their lower and higher new end and
// writes each bond lower end first. `ranks` must be a permutation of the
// atom positions; a record of another atom count, or one with a bond end
// outside it, is left as it is (preprocessing reports such a bond). The
// bond stereo columns are not turned with a bond: the fingerprint reads none.
void reorder_record(AvalonMolecule& molecule, std::span<const uint32_t> ranks);

}  // namespace brevantis::avalon
