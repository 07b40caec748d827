#pragma once

// Positions by the numbers a V3000 block gives its atoms and bonds (and by
// atom pairs, for repeated bonds): one flat table per block instead of a
// node per entry.

#include "support/flat_index.hpp"

namespace brevantis::formats::mol_read {

using NumberIndex = support::FlatIndex;

}  // namespace brevantis::formats::mol_read
