#pragma once

// A proof that ranking gives two atoms one rank without ranking: a
// permutation of the atoms that takes one onto the other and keeps every
// invariant, hydrogen count and weighted neighbour. Ranking treats every atom
// by one rule from these inputs alone, so atoms that such a map pairs share
// every entry and, in the end, their rank (the two ortho carbons of a phenyl,
// the two arms of a piperidine seen from its 4-position).

#include <cstddef>

#include "stereo/cip_ranks/cip_ranks.hpp"

namespace brevantis::stereo::cip_ranks {

// The work all proofs over one molecule's inputs may do, per atom and
// neighbour slot.
inline constexpr size_t kSymmetryWorkPerSlot = 48;

// Which maps a proof looks for.
enum class ProofReach {
  // The map grown from the atoms it moves: the few atoms around most
  // symmetric pairs, the rest of the molecule never walked.
  Near,
  // The map grown over the whole piece of the pair, which finds what the
  // near one misses but walks the piece even where no map exists.
  Far,
  // The near map, then the far one where it fails.
  Both,
};

// True when a map of the inputs onto themselves that takes `a` to `b` is
// found, or an earlier map over the same inputs took `a` into `b`'s set. The
// map is built outwards from the pair, each atom paired with a like one, and
// then checked whole; false says only that none was found, which is also the
// answer once the inputs' symmetry work is spent.
bool proves_equal_rank(const CipRankInputs& inputs, size_t a, size_t b, ProofReach reach = ProofReach::Both);

}  // namespace brevantis::stereo::cip_ranks
