#include "core/cleanup_ranks.hpp"

namespace brevantis::core::cleanup {

std::expected<std::vector<uint32_t>, CleanupRankError> canonical_ranks(valence::TopologyRef topology) {
  // Until the canonical ranking is available, atoms rank by position.
  std::vector<uint32_t> ranks(topology.atoms.size());
  for (size_t i = 0; i < ranks.size(); ++i) ranks[i] = static_cast<uint32_t>(i);
  return ranks;
}

}  // namespace brevantis::core::cleanup
