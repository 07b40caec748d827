/*
 * Counts the atoms of each fragment once, then uses those numbers to rebuild the custom pairs at
 * each selection from the originals the object holds.
 */
#include "conformers/fragment_params.hpp"

#include <algorithm>

namespace brevantis::conformers::generation {

FragmentParams::FragmentParams(EmbedParams& params, std::vector<uint32_t> fragment_of_atom)
    : params_(params),
      fragment_of_atom_(std::move(fragment_of_atom)),
      point_of_atom_(fragment_of_atom_.size()),
      coord_map_(std::exchange(params.coord_map, std::nullopt)),
      cpci_(std::exchange(params.cpci, std::nullopt)) {
  // Running count of the atoms seen per fragment: fragments {0, 1, 0} give the points {0, 0, 1}.
  std::vector<uint32_t> points;
  for (size_t a = 0; a < fragment_of_atom_.size(); ++a) {
    const uint32_t k = fragment_of_atom_[a];
    if (k >= points.size()) points.resize(k + 1, 0);
    point_of_atom_[a] = points[k]++;
  }
}

FragmentParams::~FragmentParams() {
  params_.coord_map = std::move(coord_map_);
  params_.cpci = std::move(cpci_);
}

void FragmentParams::select(uint32_t fragment) {
  if (!cpci_) return;
  const size_t n = fragment_of_atom_.size();
  CustomPairs pairs;
  for (const auto& [key, value] : *cpci_) {
    const auto [a, b] = key;
    // An index outside the molecule lies outside every fragment as well,
    // and the refinement refuses it as it does for a single fragment.
    if (a >= n || b >= n) {
      pairs.emplace(key, value);
      continue;
    }
    if (fragment_of_atom_[a] != fragment || fragment_of_atom_[b] != fragment) continue;
    // Different atoms of a fragment have different points below n, so two pairs never collapse
    // into one key, nor meet an out-of-range key kept above.
    pairs.emplace(std::pair{point_of_atom_[a], point_of_atom_[b]}, value);
  }
  params_.cpci = std::move(pairs);
}

}  // namespace brevantis::conformers::generation
