#pragma once

// The parity of a neighbour order: how many exchanges turn one order of the
// same values into another.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "stereo/stereo_errors.hpp"

namespace brevantis::stereo::stereo_order {

// Exchanges, position by position, that turn `probe` into `reference`. The
// lists must have equal length and `probe` must hold every value of
// `reference`.
std::expected<uint32_t, stereo::StereoOrderError> permutation_swap_count(std::span<const size_t> reference,
                                                                       std::span<const size_t> probe);

}  // namespace brevantis::stereo::stereo_order
