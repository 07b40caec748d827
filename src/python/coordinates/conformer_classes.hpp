#pragma once

// The stored conformers as Python values: detached copies of one 2D or 3D
// conformer of a molecule or coordinate block.

#include "model/coordinates.hpp"
#include "python/binding/binding.hpp"

namespace brevantis::py {

BV_PY_CLASS(model::Conformer2D, "Conformer2D", Plain);
BV_PY_CLASS(model::Conformer3D, "Conformer3D", Plain);
}  // namespace brevantis::py
