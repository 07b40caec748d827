#pragma once

// The maximum common substructure of two or more molecules.

#include <expected>
#include <span>

#include "mcs/mcs_errors.hpp"
#include "mcs/params.hpp"

namespace brevantis::mcs {

// The largest connected fragment that at least `threshold` of the inputs
// share. A search stopped by its time limit returns its best so far with
// `completed` false.
std::expected<McsResult, McsError> find_mcs(std::span<const McsInputView> inputs,
                                            const McsParameters& parameters);

}  // namespace brevantis::mcs
