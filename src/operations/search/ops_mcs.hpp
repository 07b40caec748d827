#pragma once

// The maximum common substructure of molecules: each is handed to the
// search with only the ring information and valences it already holds as
// valid; nothing is perceived and no molecule is changed.

#include <expected>
#include <span>

#include "mcs/find_mcs.hpp"
#include "operations/molecule.hpp"

namespace brevantis::operations {

std::expected<mcs::McsResult, mcs::McsError> maximum_common_substructure(
    std::span<const Molecule* const> molecules, const mcs::McsParameters& params);

}  // namespace brevantis::operations
