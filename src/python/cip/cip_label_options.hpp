#pragma once

// The bound CIP labelling options, named by the CIP methods and the
// atoms-and-bonds registration.

#include "cip/labels.hpp"
#include "python/binding/binding.hpp"

namespace brevantis::py {
BV_PY_CLASS(::brevantis::cip::CipLabelOptions, "CipLabelOptions", WithDict);
}  // namespace brevantis::py
