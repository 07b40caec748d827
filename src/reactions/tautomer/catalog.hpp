#pragma once

#include <span>

#include "reactions/tautomer/transform.hpp"

namespace brevantis::reactions::tautomer {

// The built-in transform definitions, in the order the enumeration tries
// them. Two names end in a blank: they are used as they stand.
std::span<const TautomerTransformRow> default_transform_rows();

}  // namespace brevantis::reactions::tautomer
