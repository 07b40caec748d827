/*
 * Ranks the atoms with one fixed set of options and turns a ranking failure into the clean-up's
 * own error type, so callers handle a single kind of error.
 */
#include "sanitize/cleanup_ranks.hpp"

#include "canon/canon.hpp"

namespace brevantis::sanitize::cleanup {

std::expected<std::vector<int64_t>, CleanupRankError> canonical_ranks(
    valence::TopologyRef topology, std::span<const model::StereoGroup> stereo_groups) {
  const canon::CanonicalRankOptions options{
      .break_ties = true,
      .include_chirality = true,
      .include_isotopes = true,
      .include_atom_maps = true,
      .include_chiral_presence = false,
      .include_stereo_groups = true,
      .use_non_stereo_ranks = false,
      .special_chirality = true,
      .ring_code_follows_special_chirality = true,
  };
  auto ranks = canon::rank_atoms_for_cleanup(topology, stereo_groups, options);
  // Moving the vector out of the local result hands over its storage instead of copying every
  // rank.
  if (ranks) return std::move(*ranks);
  // The lenient valences the ranking computes fail as the clean-up's own
  // valence errors; everything else is a ranking failure.
  canon::CanonicalRankError error = std::move(ranks).error();
  if (const auto* valence = error.get<canon::CanonicalRankError::Valence>()) {
    // `valence` points into the local `error`, so the payload is copied out before that goes out
    // of scope.
    return std::unexpected(CleanupRankError::Valence{*valence->_0});
  }
  // The error is moved only here, after the test above has finished reading it.
  return std::unexpected(CleanupRankError::CanonicalRank{std::move(error)});
}

}  // namespace brevantis::sanitize::cleanup
