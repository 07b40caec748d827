#pragma once

// Tests of what hangs from a matched atom that stands for a whole
// substituent class (alkyl, heteroaryl, ...), once the match is complete.

#include <cstdint>
#include <span>
#include <string_view>

#include "search/match_types.hpp"

namespace brevantis::search::generic_groups {

// The test of a group: the target, the image of the labelled atom and a
// mask with one byte set per matched target atom. Never fails: every
// problem answers false.
using GroupTest = bool (*)(const MatchTarget&, size_t image, std::span<const uint8_t> match_mask);

// The test of a long label or short code ("Alkyl" or "ALK"), compared
// exactly; nullptr for any other text.
GroupTest find_group(std::string_view label);

}  // namespace brevantis::search::generic_groups
