/*
 * Counts exchanges by putting a copy of the probe right from left to right, with at most one
 * exchange per position.
 */
#include "stereo/stereo_order.hpp"

#include <algorithm>
#include <vector>

namespace brevantis::stereo::stereo_order {

std::expected<uint32_t, stereo::StereoOrderError> permutation_swap_count(std::span<const size_t> reference,
                                                                       std::span<const size_t> probe) {
  if (reference.size() != probe.size()) {
    return std::unexpected(stereo::StereoOrderError::PermutationLength{reference.size(), probe.size()});
  }
  std::vector<size_t> work(probe.begin(), probe.end());
  uint32_t swaps = 0;
  for (size_t i = 0; i < work.size(); ++i) {
    if (work[i] == reference[i]) continue;
    // Positions before i already match, so the search starts after i. For reference {1, 2, 3} and
    // probe {3, 1, 2} the first exchange gives {1, 3, 2} and the second {1, 2, 3}, a count of 2.
    const auto found = std::find(work.begin() + static_cast<std::ptrdiff_t>(i) + 1, work.end(), reference[i]);
    if (found == work.end()) return std::unexpected(stereo::StereoOrderError::MissingProbeValue{i});
    std::iter_swap(work.begin() + static_cast<std::ptrdiff_t>(i), found);
    ++swaps;
  }
  return swaps;
}

}  // namespace brevantis::stereo::stereo_order
