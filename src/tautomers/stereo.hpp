#pragma once

// Moving a hydrogen can destroy a stereocentre or a stereo double bond, or
// make one. A tautomer's labels are settled against the source molecule on
// every atom and bond any applied transform has touched.

#include <cstdint>
#include <expected>
#include <set>

#include "tautomers/candidate.hpp"
#include "tautomers/tautomer_errors.hpp"

namespace brevantis::tautomers {

struct StereoSettlement {
  bool remove_sp3_stereo = true;
  bool remove_bond_stereo = true;
  bool remove_isotopic_hydrogens = true;
  bool reassign_stereo = true;
};

// Whether a chiral tag or a bond stereo value changed.
std::expected<bool, TautomerRunError> update_tautomer_stereo(const TautomerCandidate& source,
                                                             TautomerCandidate& target,
                                                             const std::set<uint64_t>& modified_atoms,
                                                             const std::set<uint64_t>& modified_bonds,
                                                             const StereoSettlement& flags);

// A double bond in a ring, or whose two atoms are both in rings. May store
// the smallest rings in the candidate.
std::expected<bool, TautomerRunError> is_ring_double_bond(TautomerCandidate& candidate, size_t bond);

// Perceives stereo afresh on the candidate, cleaning labels that no longer
// hold, and records that it did.
std::expected<void, TautomerRunError> reassign_tautomer_stereo(TautomerCandidate& candidate);

}  // namespace brevantis::tautomers
