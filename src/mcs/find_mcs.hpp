#pragma once

// The maximum common substructure of two or more molecules.

#include <cstddef>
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

// `find_mcs` with the memos and bounds that pay in long searches engaged
// after `plain_steps` growth steps of each query iteration (SIZE_MAX:
// never). They only spare work whose outcome is known, so every value of
// `plain_steps` gives the same result; `find_mcs` picks one that keeps
// short searches short.
std::expected<McsResult, McsError> find_mcs_with_aids_after(std::span<const McsInputView> inputs,
                                                            const McsParameters& parameters,
                                                            size_t plain_steps);

}  // namespace brevantis::mcs
