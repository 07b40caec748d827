#pragma once

// Removes the working marks parsing leaves in property stores once the
// molecule is complete, and turns attachment-point labels of dummy atoms
// into the property the writers read.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "smiles/read/molecule_parts.hpp"
#include "smiles/smiles_errors.hpp"

namespace brevantis::smiles {

// Whether BREVANTIS_ENABLE_NONTETRAHEDRAL_STEREO is set to exactly "0".
bool nontetrahedral_stereo_disabled();

// The attachment point an "atomLabel" names: "_AP1" or "_AP2", leading zeros
// allowed; none for any other label.
std::optional<int32_t> attachment_point(std::string_view label);

// With `apply_nontetrahedral_switch`, the environment variable
// BREVANTIS_ENABLE_NONTETRAHEDRAL_STEREO set to exactly "0" also drops
// non-tetrahedral stereo marks, with one warning line on standard error.
std::expected<void, SmilesError> cleanup_after_parsing(MoleculeParts& parts,
                                                       bool apply_nontetrahedral_switch);

}  // namespace brevantis::smiles
