#pragma once

// The alignment option, value and result classes, and the records behind
// the option classes whose Python form differs from the core's parameters.

#include <cstdint>
#include <optional>
#include <vector>

#include "alignment/alignment.hpp"
#include "alignment/best_alignment.hpp"
#include "python/binding/binding.hpp"

namespace brevantis::py::alignment {

using ::brevantis::alignment::AtomMap;

// The option classes hold the core's own parameter records.
using BestAlignmentRecord = ::brevantis::alignment::BestAlignmentParameters;
using CoordinateRmsdRecord = ::brevantis::alignment::CoordinateRmsdParameters;
using AllConformerRmsdRecord = ::brevantis::alignment::AllConformerRmsdParameters;

struct TransformValue {
  ::brevantis::alignment::AlignmentTransform matrix;
};

}  // namespace brevantis::py::alignment

namespace brevantis::py {

BV_PY_CLASS(::brevantis::alignment::AtomPair, "AlignmentAtomMap", Plain);
BV_PY_CLASS(::brevantis::alignment::AlignmentParameters, "AlignmentParameters", WithDict);
BV_PY_CLASS(alignment::BestAlignmentRecord, "BestAlignmentParameters", WithDict);
BV_PY_CLASS(alignment::CoordinateRmsdRecord, "CoordinateRmsdParameters", WithDict);
BV_PY_CLASS(alignment::AllConformerRmsdRecord, "AllConformerRmsdParameters", WithDict);
BV_PY_CLASS(::brevantis::alignment::ConformerAlignmentParameters, "ConformerAlignmentParameters", WithDict);
BV_PY_CLASS(::brevantis::alignment::AlignmentResult, "AlignmentResult", Plain);
BV_PY_CLASS(alignment::TransformValue, "AlignmentTransform", Plain);
BV_PY_CLASS(::brevantis::alignment::ConformerRmsd, "ConformerRmsd", Plain);
BV_PY_CLASS(::brevantis::alignment::ConformerAlignmentReport, "ConformerAlignmentReport", Plain);

}  // namespace brevantis::py
