#pragma once

// How the ranking will order two atoms, read from its inputs without
// ranking. Ranking sorts by invariant, then splits runs of equal rank by the
// entries of each refinement pass, and a later pass only splits runs
// further: atoms that differ after the first passes keep that order in the
// final ranks. Atoms with the same invariant, hydrogens and neighbours
// (twins, such as the three fluorines of CF3) never differ, nor do atoms
// that a symmetry of the molecule swaps.

#include <compare>
#include <cstddef>
#include <optional>
#include <span>

#include "stereo/cip_ranks/cip_ranks.hpp"

namespace brevantis::stereo::cip_ranks {

// The order of atoms `a` and `b` in the final ranks: less or greater when
// the first two refinement passes tell them apart, equal when they are
// twins or `proves_equal_rank` pairs them, nullopt when only ranking can
// tell.
std::optional<std::strong_ordering> order_before_ranking(const CipRankInputs& inputs, size_t a, size_t b);

// Whether atoms `a` and `b` tie in the final ranks, as `order_before_ranking`
// tells it; pairs that differ already in sums over what the first two
// passes read are answered without comparing their entries, and pairs a
// proof ties are answered before their entries are worked out. Where the
// two would both answer, they answer alike; the proofs spend the inputs'
// symmetry work in another order, so one may be left unanswered where the
// other is not.
std::optional<bool> ties_before_ranking(const CipRankInputs& inputs, size_t a, size_t b);

// Whether any two of `atoms` (at most kMaxCipNeighbors + 1) tie in the
// final ranks: true for twins, found before any pair is proved, or for a pair
// a proof ties; false when the first two passes' sums or later passes (of a
// value of each atom's rank, worked out over the molecule) tell every pair
// apart that no proof ties; nullopt when only ranking can tell. Pairs the
// small map of a proof misses are screened by the later passes before a map
// over the whole piece is looked for.
std::optional<bool> any_tie_before_ranking(const CipRankInputs& inputs, std::span<const size_t> atoms);

}  // namespace brevantis::stereo::cip_ranks
