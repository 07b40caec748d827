#include "core/cleanup_ranks.hpp"

namespace brevantis::core::cleanup {

std::expected<std::vector<int64_t>, CleanupRankError> canonical_ranks(valence::TopologyRef topology,
                                                                      std::span<const model::StereoGroup>) {
  // Until the canonical ranking is available, atoms rank by position.
  std::vector<int64_t> ranks(topology.atoms.size());
  for (size_t i = 0; i < ranks.size(); ++i) ranks[i] = static_cast<int64_t>(i);
  return ranks;
}

}  // namespace brevantis::core::cleanup
