/*
 * Turns the coordinate map's keys into point indices, stopping with an input error at the first
 * key outside [0, n).
 */
#include "conformers/construction/fixed_points.hpp"

namespace brevantis::conformers::construction {

std::expected<std::vector<uint64_t>, ConformerGenerationError> fixed_points_from_coordinate_map(
    const EmbedParams& params, uint64_t n) {
  using E = ConformerGenerationError;
  std::vector<uint64_t> fixed;
  if (!params.use_random_coords || !params.coord_map) return fixed;
  fixed.reserve(params.coord_map->size());
  for (const auto& entry : *params.coord_map) {
    const int32_t key = entry.first;
    // The sign is tested before the cast below, which would turn -1 into a huge index and report
    // it as out of range.
    if (key < 0) return std::unexpected(E{E::Input{"negative coordinate map index"}});
    if (static_cast<uint64_t>(key) >= n)
      return std::unexpected(E{E::Input{"coordinate map index out of range"}});
    fixed.push_back(static_cast<uint64_t>(key));
  }
  return fixed;
}

}  // namespace brevantis::conformers::construction
