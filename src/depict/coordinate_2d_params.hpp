#pragma once

// The options of one 2D layout call.

#include <cstdint>
#include <map>
#include <optional>

#include "depict/geometry.hpp"

namespace brevantis::depict {

struct Coordinate2DParams {
  // Fixed positions by atom index; a non-empty map switches canonical
  // orientation off, and a single entry moves the finished layout onto it.
  std::optional<std::map<size_t, Point2D>> coordinate_map;
  uint32_t flips_per_sample = 0;
  uint32_t samples = 0;
  int32_t sample_seed = 0;
  bool canonical_orientation = false;
  // Read by the caller that stores the result.
  bool clear_existing_2d = true;
  bool permute_degree_four = false;
  // Carried for callers; there is one layout route.
  bool force_builtin = false;
  bool use_ring_templates = false;
  bool use_path_angle_expansion = true;

  bool operator==(const Coordinate2DParams&) const = default;
};

}  // namespace brevantis::depict
