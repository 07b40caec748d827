/*
 * Compares ring data with the atom and bond counts of a topology and stops at the first mismatch,
 * so that later lookups by index stay in range.
 */
#include "stereo/atropisomer/ring_checks.hpp"

#include <span>

namespace brevantis::stereo::atropisomer {

std::expected<void, AtropisomerError> check_ring_info(const rings::RingInfo& info, size_t atom_count,
                                                      size_t bond_count) {
  if (info.atom_members.size() != atom_count) {
    return std::unexpected(AtropisomerError::RingAtomRowCount{info.atom_members.size(), atom_count});
  }
  if (info.bond_members.size() != bond_count) {
    return std::unexpected(AtropisomerError::RingBondRowCount{info.bond_members.size(), bond_count});
  }
  // With 6 atoms an entry of 5 passes and one of 6 fails, since indices start at 0; a ring without
  // entries passes.
  for (const rings::RingRow ring : info.atom_rings) {
    for (size_t a : ring) {
      if (a >= atom_count)
        return std::unexpected(AtropisomerError::RingAtomOutOfRange{AtomId(a), atom_count});
    }
  }
  for (const rings::RingRow ring : info.bond_rings) {
    for (size_t b : ring) {
      if (b >= bond_count)
        return std::unexpected(AtropisomerError::RingBondOutOfRange{BondId(b), bond_count});
    }
  }
  return {};
}

}  // namespace brevantis::stereo::atropisomer
