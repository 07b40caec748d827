#pragma once

// A state error as the search reports it.

#include <utility>

#include "mcs/mcs_errors.hpp"

namespace brevantis::mcs {

inline McsError state_error(McsStateError e) { return McsError::State{std::move(e)}; }

}  // namespace brevantis::mcs
