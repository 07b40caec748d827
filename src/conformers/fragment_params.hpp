#pragma once

// The parameters as one fragment of a run sees them. A run that embeds
// several fragments one by one hands each fragment's attempts the points of
// that fragment alone, numbered in the order of the molecule's atoms, while
// the coordinate map and the custom pairs name atoms of the whole molecule.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "conformers/embed_params.hpp"

namespace brevantis::conformers::generation {

// For the length of a run of several fragments: the coordinate map, which
// such a run ignores, is kept from the attempts too; each fragment gets the
// custom pairs of its own atoms in its own point numbers, and pairs across
// fragments, which cannot act, are left out. The caller's values are back in
// the parameters when the object goes.
class FragmentParams {
 public:
  FragmentParams(EmbedParams& params, std::vector<uint32_t> fragment_of_atom);
  ~FragmentParams();
  FragmentParams(const FragmentParams&) = delete;
  FragmentParams& operator=(const FragmentParams&) = delete;

  // The parameters hold the custom pairs of `fragment` until the next call.
  void select(uint32_t fragment);

 private:
  using CustomPairs = std::map<std::pair<uint32_t, uint32_t>, double>;

  EmbedParams& params_;
  std::vector<uint32_t> fragment_of_atom_;
  std::vector<uint32_t> point_of_atom_;  // the atom's number among its fragment's points
  std::optional<std::map<int32_t, std::array<double, 3>>> coord_map_;
  std::optional<CustomPairs> cpci_;
};

}  // namespace brevantis::conformers::generation
