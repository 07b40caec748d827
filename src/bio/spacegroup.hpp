#pragma once

// Space-group lookup and the symmetry images of a crystal. The table of
// space-group settings is not built into this version: a crystal that
// names a space group gets a `TableUnavailable` error from the lookup, and
// its symmetry images hold only the NCS operators.

#include <expected>
#include <optional>
#include <vector>

#include "bio/bio_errors.hpp"
#include "bio/hierarchy.hpp"

namespace brevantis::bio::spacegroup {

struct SpaceGroupRow {
  int32_t number = 0;
};

// None for the placeholder cell or an absent or empty name.
std::expected<std::optional<SpaceGroupRow>, SpaceGroupError> find_space_group(const BioCrystalInfo& crystal);

// Sets `cs_count` and the images: the crystallographic operations (none
// without the table), then for each NCS operator that was not given, its
// image in fractional coordinates and its products with the operations.
void setup_symmetry_images(BioCrystalInfo& crystal, const std::vector<BioNcsOperator>& ncs_operators);

}  // namespace brevantis::bio::spacegroup
